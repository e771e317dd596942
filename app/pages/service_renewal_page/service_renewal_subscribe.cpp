// Switching a service paid once to automatic renewal through the web gateway: the choice opens
// (in the full page, or as a full page above the sheet) and its button starts the subscription,
// whose payment the watch follows until the backend shows the service renewing by gateway.
#include <utility>

#include "localization/translations.h"
#include "pages/service_renewal_page/renewal_submitted_event.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "services/checkout/checkout_window.h"
#include "services/my_api/renewal_checkout_api.h"
#include "services/telemetry/app_action_events.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"

namespace quelvo {

// The full page only switches itself into subscribe mode. The sheet opens a second page with
// initialSubscribe set and holds _navigating until that page closes, so taps in between stop at
// the first guard.
void ServiceRenewalPageState::_openSubscribe() {
  if (!_consumerCurrent() || _busy || _navigating) return;
  const auto& a = widget().args;
  AppActionEvents::send("vpn_autorenew_offer_opened",
                        {{"service_id", a.serviceId}, {"entry", a.fullPage ? "page" : "sheet"}});
  if (a.fullPage) {
    setState([this] {
      _subscribeMode = true;
      _error.reset();
      _subMethod = _effectiveSubMethod();
    });
    return;
  }
  ServiceRenewalPageArgs page;
  page.serviceId = a.serviceId;
  page.accountScope = *_consumerAccount;
  const Alive alive = this->alive();
  // The opened page may still call this after the sheet is gone, so alive is tested first and the
  // short circuit keeps a dead state from being touched.
  page.isCurrent = [this, alive]() -> std::optional<bool> { return alive && _consumerCurrent(); };
  page.fullPage = true;
  page.initialSubscribe = true;
  setState([this] { _navigating = true; });
  auto pushed = pages().open(context(), kServiceRenewalPageRoute, page);
  // Not awaited here: the sheet follows the page it opened when that page closes.
  spawn(
      [](Task<std::any> closing, ServiceRenewalPageState* self, Alive owner) -> Task<void> {
        // The lambda captures nothing and takes its values as parameters: parameters live in the
        // coroutine's frame, while captures would die with the temporary closure at the first
        // suspension.
        co_await closing;
        if (!owner) co_return;
        self->setState([self] { self->_navigating = false; });
        if (self->_consumerCurrent()) {
          auto reloading = self->_load(false);
          co_await reloading;
        }
      }(std::move(pushed), this, alive),
      "renewal autorenew page");
}

Task<void> ServiceRenewalPageState::_subscribe() {
  if (!_consumerCurrent() || _busy || _navigating || _awaitingPayment || !_info) co_return;
  const RenewalOption* chosen = _subOption();
  if (!chosen || !_offer() || _subMethods().empty()) co_return;
  // The info, option, method and scope are copied because the state behind them, including what
  // chosen points to, can change while the request is awaited.
  const ServiceRenewalInfo info = *_info;
  const RenewalOption option = *chosen;
  const std::string method = _effectiveSubMethod();
  const std::string serviceId = widget().args.serviceId;
  const AccountRequestScope scope = *_consumerAccount;
  const Generation::Token token{_actionToken.bump()};
  const RenewalTest owned = _operationTest(token);
  const OwnerTest test = [owned] { return std::optional<bool>(owned()); };
  setState([this] {
    _busy = true;
    _error.reset();
    _notice.reset();
  });
  auto subscribing = RenewalCheckoutApi::subscribeServiceCheckout(
      serviceId, method, scope, option.price, test, option.pricingId);
  const DataOrFailure<OrderResponse> result = co_await subscribing;
  const bool ok = result.isSuccess() && result.value().has_value();
  sendRenewalSubmitted(
      "vpn_autorenew_submitted",
      {{"service_id", serviceId}, {"method", method}, {"pricing_id", option.pricingId}}, ok,
      result.code());
  // The outcome is reported before this test, so a submission counts even when the page no longer
  // owns the operation; state is touched only after it.
  if (!owned()) co_return;

  if (ok) {
    const OrderResponse order = *result.value();
    // The paid-until date from before the payment is kept for later comparison, and
    // _awaitingPayment makes another _subscribe return at its guard.
    setState([&] {
      _paidUntilBefore = info.paidUntil;
      _subscribePending = true;
      _awaitingPayment = true;
    });
    auto paying = _payThenReload(order, serviceId, owned, "renewal_autorenew_error", true);
    if (!co_await paying) co_return;
    // Ownership and the waiting flag are both read again, since either may have changed during the
    // payment and reload.
    if (owned() && _awaitingPayment) _watchPayment();
    co_return;
  }
  // The request carried the price and pricing id the user saw. On this code the options are
  // fetched again and the chosen pricing id goes through the reset callback, instead of showing
  // the general error.
  if (result.code() == std::optional<std::string>("renewal_changed")) {
    AppActionEvents::send(
        "vpn_renew_options_refreshed",
        {{"service_id", serviceId}, {"method", method}, {"placement", "autorenew"}});
    auto refreshing = _optionsRefreshed(scope, owned, [this] { _subPricingId.reset(); });
    co_await refreshing;
    co_return;
  }
  setState([&] {
    _busy = false;
    _error = result.message() ? result.message()->display() : tr("renewal_autorenew_error");
  });
}

}  // namespace quelvo

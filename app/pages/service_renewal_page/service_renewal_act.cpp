// The renewal page's main button: a one-time renewal through the web gateway (its refusals, the
// payment window and the invitation after payment), the recurring subscriptions page of a
// managed service, the store's subscription settings; and the ownership of promo requests.
#include <algorithm>
#include <utility>

#include "localization/translations.h"
#include "models/gateway_refusals.h"
#include "models/order_records.h"
#include "pages/change_location/change_location_page.h"
#include "pages/service_renewal_page/renewal_submitted_event.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "pages/settings/settings_seams.h"
#include "services/checkout/checkout_window.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/renewal_checkout_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/quelvo_outbound_links.h"
#include "services/telemetry/app_action_events.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

// Before the recurring subscriptions page installs its opener: its route when registered,
// answering nothing.
Task<std::optional<bool>> serviceRenewalRecurringRoute(BuildContext* context, std::string,
                                                       AccountRequestScope,
                                                       std::function<std::optional<bool>()>) {
  // The service id, scope and owner test go unused here. The answer is empty whether or not a
  // route was opened, which makes _act reload the service instead of switching to a single
  // payment.
  if (context == nullptr || !pages().has(kSubscriptionsPageRoute)) co_return std::nullopt;
  auto pushed = pages().open(*context, kSubscriptionsPageRoute);
  co_await pushed;
  co_return std::nullopt;
}

}  // namespace

ServiceRenewalPageSeams::ServiceRenewalPageSeams()
    : openRecurringPage("RecurringSubscriptionPage", serviceRenewalRecurringRoute) {}

void ServiceRenewalPageSeams::resetForTest() { renewProcessInstance<ServiceRenewalPageSeams>(); }

ServiceRenewalPageSeams& serviceRenewalPageSeams() {
  return processInstance<ServiceRenewalPageSeams>();
}

// The test holds while the page lives, serves its account and no later action has bumped the
// token. The alive flag comes first, so nothing of the page is touched after its end.
RenewalTest ServiceRenewalPageState::_operationTest(Generation::Token token) {
  const Alive alive = this->alive();
  return
      [this, alive, token] { return alive && _consumerCurrent() && _actionToken.isCurrent(token); };
}

// Each branch for an action either finishes on its own or falls through to the checkout. After
// every wait the ownership test is asked again before the page's state is changed, because the
// page may have closed, changed account or begun another action meanwhile.
Task<void> ServiceRenewalPageState::_act() {
  if (!_consumerCurrent() || _busy || _navigating || !_info) co_return;
  const Generation::Token token{_actionToken.bump()};
  const RenewalTest owned = _operationTest(token);
  const OwnerTest test = [owned] { return std::optional<bool>(owned()); };
  // These are copies because a reload during a wait can replace _info and the widget's arguments;
  // the order must keep the values it was started with.
  const ServiceRenewalInfo info = *_info;
  const std::string serviceId = widget().args.serviceId;
  const AccountRequestScope scope = *_consumerAccount;
  const std::string action = _effectiveAction();

  if (action == "pay" && !_gatewayAllowed) {
    // Not on this build, where every load allows the gateway: a new VPN is ordered instead.
    setState([this] { _navigating = true; });
    ChangeLocationArgs order;
    order.accountScope = scope;
    order.isCurrent = test;
    auto pushed = pages().open(context(), kAddNewServerPageRoute, order);
    co_await pushed;
    if (owned()) setState([this] { _navigating = false; });
    co_return;
  }
  if (action == "gateway") {
    setState([this] { _navigating = true; });
    auto asking = serviceRenewalPageSeams().openRecurringPage(&context(), serviceId, scope, test);
    const std::optional<bool> answer = co_await asking;
    if (!owned()) co_return;
    setState([this] { _navigating = false; });
    // Only an explicit true switches the page to paying once, and that needs no reload. False and
    // no answer both reload, since the subscription may have changed on the page just closed.
    if (answer == true) {
      setState([this] { _payOnce = true; });
      co_return;
    }
    auto again = _reloadOwned(owned);
    co_await again;
    co_return;
  }
  if (action == "apple" || action == "google") {
    spawn(launchUrl(action == "apple" ? kAppStoreSubscriptionsUrl : kGooglePlaySubscriptionsUrl,
                    LaunchMode::externalApplication),
          "store subscriptions");
    co_return;
  }
  // An order already awaiting payment or paid must not be sent twice. An action none of the
  // branches knows also ends here.
  if (action != "pay" || _awaitingPayment || _paid) co_return;

  setState([this] {
    _busy = true;
    _error.reset();
    _notice.reset();
  });
  const std::optional<PromoQuote> promo = _validPromo();
  // A code that was typed but has no valid quote stops the order, so the user is not charged the
  // full price while expecting a discount. _busy must be released on this way out, or the button
  // stays locked.
  if (!_promoCode.empty() && !promo) {
    setState([this] {
      _busy = false;
      _error = tr("promo_apply_first");
    });
    co_return;
  }
  const std::string method = _effectiveMethod();
  const std::string pricingId = _pricingId();
  const double applied = _bonusApplied();
  RenewCheckoutArgs args;
  // The expected total is sent only when another term is picked or a bonus is used. With the usual
  // term and a bonus of 0 the field stays unset. The price is the option's own, before the bonus,
  // which travels separately in referralAmount.
  if (const RenewalOption* option = _option(); option && (_otherTerm() || applied > 0)) {
    args.expectedTotal = option->price;
  }
  args.promoQuote = promo;
  args.referralAmount = applied;
  args.referralTotal = _bonusTotal();
  auto renewing =
      RenewalCheckoutApi::renewServiceCheckout(serviceId, method, scope, test, pricingId, args);
  const DataOrFailure<OrderResponse> result = co_await renewing;
  const bool ok = result.isSuccess() && result.value().has_value();
  // Reported before the ownership check, from local values alone, so an order that was sent is
  // counted even when the page has since closed.
  sendRenewalSubmitted("vpn_renew_submitted",
                       {{"service_id", serviceId}, {"method", method}, {"pricing_id", pricingId}},
                       ok, result.code());
  if (!owned()) co_return;

  if (ok) {
    const OrderResponse order = *result.value();
    // An unpaid order goes on to a payment window, so its trigger follows the method: any name
    // containing "applepay" gives applePay, the rest gateway. An order paid at once counts as
    // balance only if a bonus was applied and the promo was not a gift; otherwise there is no
    // trigger.
    std::optional<InviteTrigger> trigger;
    if (!order.paid) {
      trigger = method.find("applepay") != std::string::npos ? InviteTrigger::applePay
                                                             : InviteTrigger::gateway;
    } else if (applied > 0 && (!promo || !promo->gift)) {
      trigger = InviteTrigger::balance;
    }
    // The old paid-until date is kept from the copy taken at the start, before the reload can
    // bring a new one. _busy stays set until the payment step has ended.
    setState([&] {
      _paidUntilBefore = info.paidUntil;
      _awaitingPayment = true;
      _inviteTrigger = trigger;
    });
    auto paying = _payThenReload(order, serviceId, owned, "renewal_payment_error", false);
    // False means there is nothing left to do here: either the order was already paid and the
    // watch has been started, or this action lost the page.
    if (!co_await paying) co_return;
    if (!owned()) co_return;
    // A failed or cancelled payment has cleared _awaitingPayment, so watching then starts only if
    // the reloaded service is being restored.
    if (_awaitingPayment || (_info && _info->renewalAction == "restoring")) _watchPayment();
    co_return;
  }

  // The options shown were out of date. The quote and the picked term belong to them, so both are
  // dropped and the user chooses again from the fresh options, with a notice instead of an error.
  if (result.code() == std::optional<std::string>("renewal_changed")) {
    AppActionEvents::send("vpn_renew_options_refreshed",
                          {{"service_id", serviceId}, {"method", method}});
    auto refreshing = _optionsRefreshed(scope, owned, [this] {
      _promoQuote.reset();
      _selectedPricingId.reset();
    });
    co_await refreshing;
    co_return;
  }
  std::optional<std::string> chosen;
  // The next method is the first remaining one, in the page's order, that the refusal lists;
  // failing that, the first remaining. With methods a, b, c and b refused, alternatives {c} choose
  // c and an empty list chooses a. It is only preselected: the user must press the button again.
  if (const auto* refusal = result.detailsAs<GatewayUnavailable>()) {
    WebMethods remaining = _methods();
    std::erase_if(remaining, [&](const WebMethod& m) { return m.first == method; });
    for (const auto& m : remaining) {
      const bool listed =
          std::any_of(refusal->alternatives.begin(), refusal->alternatives.end(),
                      [&](const GatewayAlternative& a) { return a.method == m.first; });
      if (listed) {
        chosen = m.first;
        break;
      }
    }
    if (!chosen && !remaining.empty()) chosen = remaining.front().first;
    nlohmann::ordered_json shown = {{"action", "gateway_alternative_shown"},
                                    {"service_id", serviceId},
                                    {"method", method},
                                    {"reason", "gateway_unavailable"}};
    if (chosen) shown["kind"] = *chosen;
    shown["where"] = "renewal";
    AppActionEvents::send("ui_action", std::move(shown));
  }
  setState([&] {
    _busy = false;
    _error = result.message() ? result.message()->display() : tr("renewal_payment_error");
    if (chosen) _method = *chosen;
  });
  // The outcome of this checkout is not known yet, so the service is read again to show what
  // became of it. The error set above stays until something else replaces it.
  if (result.code() == std::optional<std::string>("checkout_processing") && owned()) {
    const auto* unknown = result.detailsAs<CheckoutOutcomeUnknown>();
    AppActionEvents::send("ui_action", {{"action", "renewal_outcome_check"},
                                        {"service_id", serviceId},
                                        {"method", _effectiveMethod()},
                                        {"reason", unknown ? unknown->reason : "unknown"}});
    auto again = _reloadOwned(owned);
    co_await again;
  }
}

// A new request supersedes the one before, and the cart key taken now ties the answer to the cart
// it was asked for: if the cart changes meanwhile, the test fails. Without a request, or when the
// test already fails, the caller gets a ready failure with the superseded code and nothing is
// sent.
Task<DataOrFailure<PromoQuote>> ServiceRenewalPageState::_ownedPromoRequest(
    RenewalPromoRequest request) {
  const Alive alive = this->alive();
  const Generation::Token token{_promoToken.bump()};
  const std::string key = _promoCartKey();
  const auto test = [this, alive, token, key]() -> std::optional<bool> {
    return alive && _consumerCurrent() && _promoToken.isCurrent(token) && key == _promoCartKey();
  };
  if (request && test() == true) return request(test);
  return readyTask(DataOrFailure<PromoQuote>::failure(UserText::of(kAccountSuperseded), {},
                                                      std::string(kAccountSuperseded)));
}

// The reload comes first because the payment may have arrived after all: when it finds the service
// paid, the waiting state is left as it is.
Task<void> ServiceRenewalPageState::_paymentNotCompleted() {
  const Alive alive = this->alive();
  auto loading = _load(true);
  co_await loading;
  if (!alive || !mounted() || _paid) co_return;
  setState([this] { _awaitingPayment = false; });
}

// Not a coroutine: it passes on the load's own task, or a finished one when ownership is already
// lost, so callers can await it either way.
Task<void> ServiceRenewalPageState::_reloadOwned(RenewalTest owned) {
  if (!owned()) return readyTask();
  return _load(false, owned);
}

Task<void> ServiceRenewalPageState::_optionsRefreshed(AccountRequestScope scope, RenewalTest owned,
                                                      std::function<void()> dropChoice) {
  setState([&] {
    _busy = false;
    _error.reset();
    dropChoice();
    _notice = tr("renewal_options_refreshed");
  });
  const OwnerTest test = [owned] { return std::optional<bool>(owned()); };
  // The services list refreshes separately, so this page's reload does not wait for it.
  spawn(ActiveServicesCacheService::requestRefresh({.accountScope = scope, .isCurrent = test}),
        "renewal services refresh");
  auto again = _reloadOwned(owned);
  co_await again;
}

// An outcome is returned only when a payment window was shown and the page still owns the action.
// A paid order opens no window: it frees the button, starts the watch, reloads and returns
// nothing.
Task<std::optional<CheckoutOutcome>> ServiceRenewalPageState::_payOrder(OrderResponse order,
                                                                        std::string serviceId,
                                                                        RenewalTest owned) {
  if (order.paid) {
    setState([this] { _busy = false; });
    _watchPayment();
    if (owned()) {
      Task<void> again = _load(false, owned);
      co_await again;
    }
    co_return std::nullopt;
  }
  auto opening = CheckoutWindow::openPayment(order.paymentUrl.value_or(""), "renewal",
                                             {.title = "VPN #" + serviceId});
  const CheckoutOutcome outcome = co_await opening;
  if (!owned()) co_return std::nullopt;
  co_return outcome;
}

Task<bool> ServiceRenewalPageState::_payThenReload(OrderResponse order, std::string serviceId,
                                                   RenewalTest owned, const char* failedKey,
                                                   bool subscription) {
  auto paying = _payOrder(std::move(order), std::move(serviceId), owned);
  const std::optional<CheckoutOutcome> outcome = co_await paying;
  if (!outcome) co_return false;
  // Failure and cancellation both end the waiting, but only failure shows a text. Any other
  // outcome leaves _awaitingPayment set, so the caller goes on to watch for the payment.
  setState([&] {
    _busy = false;
    if (*outcome == CheckoutOutcome::failed || *outcome == CheckoutOutcome::cancel) {
      _awaitingPayment = false;
      if (subscription) _subscribePending = false;
    }
    if (*outcome == CheckoutOutcome::failed) _error = tr(failedKey);
  });
  auto again = _reloadOwned(owned);
  co_await again;
  // True says the window gave an outcome, not that the payment succeeded. Ownership may have been
  // lost during the reload, so callers must check it again.
  co_return true;
}

}  // namespace quelvo

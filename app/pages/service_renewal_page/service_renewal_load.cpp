// The renewal page's life: opening, the load of the renewal info with the referral balance and the
// gateway context beside it, the payment watch and the resume of the application.
#include <utility>

#include "localization/translations.h"
#include "pages/service_renewal_page/service_renewal_state.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/my_api/referral_api.h"
#include "services/my_api/service_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/telemetry/app_action_events.h"
#include "utils/service_dates.h"
#include "widgets/navigator.h"
#include "widgets/route.h"

namespace quelvo {

std::unique_ptr<StateBase> ServiceRenewalPage::createState() const {
  return std::make_unique<ServiceRenewalPageState>();
}

Widget MakeServiceRenewalPage(ServiceRenewalPageArgs args) {
  return std::make_shared<ServiceRenewalPage>(std::move(args));
}

void ServiceRenewalPageState::initState() {
  const auto& a = widget().args;
  // The account is fixed at opening and used for each later request. If the user switches
  // accounts, _consumerCurrent turns false and the page's loads stop, instead of continuing for
  // the new account.
  _consumerAccount = a.accountScope ? *a.accountScope : MyAPI::captureAccountRequestScope();
  // An empty method on the full page lets _buildPage take the first offered one. The sheet needs a
  // real value from the start, because _effectiveMethod returns the stored one unchecked there.
  _method = a.fullPage ? std::string() : std::string("stripe_card");
  _subscribeMode = a.initialSubscribe;
  AppActionEvents::send("vpn_renew_opened", {{"service_id", a.serviceId}, {"entry", "app"}});
  const Alive alive = this->alive();
  _lifecycle = appLifecycle().addListener([this, alive](LifecycleState state) {
    if (alive) spawn(didChangeAppLifecycleState(state), "renewal life cycle");
  });
  _useReferralBalance = a.useReferralBalance;
  spawn(_load(true), "renewal load");
}

void ServiceRenewalPageState::dispose() {
  // Replacing the subscription with an empty one lets go of the life cycle listener.
  _lifecycle = Subscription();
  if (_watchTimer) _watchTimer->cancel();
}

Task<void> ServiceRenewalPageState::didChangeAppLifecycleState(LifecycleState state) {
  if (state != LifecycleState::resumed || !mounted()) co_return;
  // A page covered by another route does nothing on resume.
  if (Route* route = routeOf(context())) {
    NavigatorState* navigator = navigatorOf(context());
    if (navigator && !navigator->isCurrent(*route)) co_return;
  }
  // Coming back from an outside checkout restarts a watch that has run out. One still set is left
  // alone, as is a running action.
  if (_awaitingPayment && !_busy && !_watchTimer) _watchPayment();
  auto loading = _load(false);
  co_await loading;
}

// Bumping _loadToken makes each new load take over from the one before: an older load sees its
// token expire at its next owned() test and leaves without touching the state. callerCurrent adds
// the caller's own condition, which the payment watch uses.
Task<void> ServiceRenewalPageState::_load(bool replaceActions, RenewalTest callerCurrent) {
  const Alive alive = this->alive();
  const Generation::Token token{_loadToken.bump()};
  const RenewalTest owned = [this, alive, token, callerCurrent] {
    return alive && _consumerCurrent() && _loadToken.isCurrent(token) &&
           (!callerCurrent || callerCurrent());
  };
  // A fresh load also ends the running action and watch: their tokens no longer match, so late
  // results are ignored. Passing false keeps both, which a background refresh during a payment
  // needs.
  if (replaceActions) {
    _busy = false;
    _actionToken.bump();
    _watchToken.bump();
    if (_watchTimer) _watchTimer->cancel();
    _watchTimer.reset();
  }
  if (!owned()) co_return;
  const AccountRequestScope scope = *_consumerAccount;
  const OwnerTest test = [owned] { return std::optional<bool>(owned()); };
  // The three calls are made before the first co_await, so none has to wait for another's answer
  // to be created. Ownership is tested after each wait, since the page, account or load may have
  // changed meanwhile.
  auto summaryTask = ReferralApi::getReferralSummary({.accountScope = scope, .isCurrent = test});
  auto contextTask = GatewayCheckoutAccess::context();
  auto infoTask = ServiceApi::getServiceRenewalInfo(widget().args.serviceId, scope, test);
  const DataOrFailure<ServiceRenewalInfo> info = co_await infoTask;
  if (!owned()) co_return;
  const GatewayAccessContext access = co_await contextTask;
  if (!owned()) co_return;
  const DataOrFailure<ReferralSummary> summary = co_await summaryTask;
  if (!owned()) co_return;

  setState([&] {
    _loading = false;
    _gatewayAllowed = access.allowed;
    _checkoutCountry = access.checkoutCountry;
    // A failed summary is not an error for the page; the balance just counts as 0. The same goes
    // for a summary whose account revision no longer matches.
    const bool spendable = summary.isSuccess() && summary.value() && summary.value()->canSpend &&
                           _accountRevision() == MyAPI::accountRevision().value();
    _referralBalance = spendable ? summary.value()->balance : 0;
    // On failure the old _info, if there was one, stays on screen with the error beside it.
    // Gateway access and balance have already been updated by then.
    if (!info.isSuccess() || !info.value()) {
      _error = tr("renewal_load_error");
      return;
    }
    _error.reset();
    _info = *info.value();
    // Applies only while no term is chosen, so a reload does not override the user's pick.
    if (!_selectedPricingId && widget().args.preferredTermMonths == 12) {
      for (const auto& o : _info->options) {
        if (o.months() == 12) {
          _selectedPricingId = o.pricingId;
          break;
        }
      }
    }
    // For a subscription the sign of success is the renewal action turning into "gateway". This
    // reads the raw field because _effectiveAction could report "pay" for it.
    if (_subscribePending && _awaitingPayment && _info->renewalAction == "gateway") {
      _subscribed = true;
      _subscribeMode = false;
      _subscribePending = false;
      _awaitingPayment = false;
      return;
    }
    // A one-time payment is proven by a later paid-until day. From 1 March to 1 April counts as
    // paid; an earlier or unreadable new day keeps the page waiting. If only the old day can't be
    // read, a changed, readable new one is enough.
    if (_awaitingPayment && !_subscribePending && _paidUntilBefore &&
        _info->paidUntil != *_paidUntilBefore) {
      const auto after = parseServiceDate(_info->paidUntil);
      if (!after) return;
      const auto before = parseServiceDate(*_paidUntilBefore);
      if (before && !(*after > *before)) return;
      _paid = true;
      _awaitingPayment = false;
    }
  });
  if (!owned()) co_return;
  if (_paid) {
    auto refreshing =
        ActiveServicesCacheService::requestRefresh({.accountScope = scope, .isCurrent = test});
    co_await refreshing;
    if (!owned()) co_return;
  }
  if (_paid && _inviteTrigger && mounted()) {
    const InviteTrigger trigger = *_inviteTrigger;
    // The trigger is cleared before the invite starts, so a further load after the payment does
    // not show it again.
    _inviteTrigger.reset();
    spawn(InviteAfterPayment::instance().afterPayment(trigger, rootNavigator()),
          "renewal invite after payment");
  }
  // A paid service that is not yet active keeps being polled, so the page can still pick up the
  // change of status.
  if (_paid && _info && _info->status == "active" && _watchTimer) _watchTimer->cancel();
  if (_info && _info->renewalAction == "restoring" && !_watchTimer) _watchPayment();
}

// Reload and retry: while a payment is awaited they read once and leave the watch running (or start
// one when it ran out), so a payment made meanwhile still shows; otherwise a fresh load.
Task<void> ServiceRenewalPageState::_reloadByHand() {
  if (!_awaitingPayment) {
    auto loading = _load(true);
    co_await loading;
    co_return;
  }
  // The handle can still be set after its timer was cancelled, as at the end of _load, so active()
  // is asked as well.
  if (!_watchTimer || !_watchTimer->active()) _watchPayment();
  auto loading = _load(false);
  co_await loading;
}

void ServiceRenewalPageState::_watchPayment() {
  if (!_consumerCurrent()) return;
  if (_watchTimer) _watchTimer->cancel();
  const Alive alive = this->alive();
  // The new watch token ends an earlier watch, while the action token is only captured: a later
  // action or fresh load that bumps it ends this watch too.
  const Generation::Token watch{_watchToken.bump()};
  const Generation::Token action = _actionToken.capture();
  const RenewalTest owned = [this, alive, watch, action] {
    return alive && _consumerCurrent() && _watchToken.isCurrent(watch) &&
           _actionToken.isCurrent(action);
  };
  _watchTicks = 0;
  // The handle is shared so that the callback can cancel its own timer, even when the page is gone
  // and _watchTimer can't be reached.
  auto timer = std::make_shared<TimerHandle>();
  *timer = scheduler().periodic(kRenewalWatchInterval, [this, alive, watch, owned, timer] {
    if (!alive) {
      timer->cancel();
      return;
    }
    if (owned()) {
      ++_watchTicks;
      // The tick is counted first, so with a limit of 3, ticks 1 to 3 each load and the fourth
      // stops the timer.
      if (_watchTicks <= kRenewalWatchMaxReloads) {
        spawn(_load(false, owned), "renewal watch load");
        return;
      }
    }
    timer->cancel();
    // If a newer watch has taken over, _watchTimer belongs to that one and must not be cleared
    // from here.
    if (_watchToken.isCurrent(watch)) _watchTimer.reset();
  });
  _watchTimer = *timer;
}

}  // namespace quelvo

/*
 * Decides whether to present a past-due sheet for the current account and carries out the answer.
 * maybeShow() runs the cheap local checks first, then the checkout permission and the subscription
 * request, and hands the remaining entries to _present(). From there a choice leads to _rebind(),
 * to the renewal page or to a stored dismissal, and both payment paths end in _refresh(). One
 * process-wide state holds the in-flight flag, the last check and the owner last shown a sheet.
 * Since account and page can change during any wait, a liveness callback is asked again before
 * acting on most results.
 */
#include "services/past_due/past_due_flow.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "foundation/cancellation.h"
#include "localization/translations.h"
#include "models/service_location_label.h"
#include "services/checkout/checkout_window.h"
#include "services/checkout/gateway_checkout_access.h"
#include "services/my_api/my_api.h"
#include "services/my_api/recurring_subscription_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/past_due/past_due_dismissals.h"
#include "services/service_renewal_action.h"
#include "services/telemetry/app_action_events.h"
#include "utils/money_floor.h"
#include "utils/page_registry.h"
#include "widgets/navigator.h"
#include "widgets/route.h"
#include "widgets/snack_bar.h"

namespace quelvo {
namespace {

constexpr auto kPastDueRecheck = std::chrono::seconds(1800);

// Clears the in-flight flag on every way out.
struct PastDueInFlight {
  // The flag is a plain bool, not a counter, so create this guard only after inFlight has been
  // seen false; a nested guard would clear it too early.
  PastDueInFlight() { PastDueFlow::_state().inFlight = true; }
  ~PastDueInFlight() { PastDueFlow::_state().inFlight = false; }
  PastDueInFlight(const PastDueInFlight&) = delete;
  PastDueInFlight& operator=(const PastDueInFlight&) = delete;
};

// Describes the first entry only and counts the rest, so three entries give others = 2. The list
// must not be empty, because front() is read unchecked.
nlohmann::ordered_json pastDueProps(const std::vector<PastDueEntry>& entries) {
  const PastDueEntry& e = entries.front();
  return {{"subscription_id", e.subscription.id},
          {"service_id", e.service ? e.service->id : std::string()},
          {"can_rebind", e.canRebind},
          {"can_pay_once", e.canPayOnce},
          {"has_access_until", e.accessUntil.has_value()},
          {"charge_now", e.chargeNow},
          {"others", static_cast<int64_t>(entries.size()) - 1}};
}

// Adapts a plain liveness callback to the optional result the API expects; it always yields a
// value, never nullopt.
OwnerTest pastDueOwnerTest(std::function<bool()> live) {
  return [live] { return std::optional<bool>(live()); };
}

}  // namespace

PastDueFlow::State& PastDueFlow::_state() {
  static State state;
  return state;
}

void PastDueFlow::resetForTest() { _state() = State(); }

Task<void> PastDueFlow::maybeShow(BuildContext* context, ActiveServiceList services,
                                  AccountRequestScope scope, std::function<bool()> isCurrent,
                                  std::function<bool()> homeMounted) {
  State& st = _state();
  if (st.inFlight) co_return;
  if (!MyAPI::_accessToken()) co_return;
  const std::string owner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  if (st.presentedOwner == owner) co_return;
  std::vector<std::string> ids;
  for (const auto& s : services) {
    if (s && PastDuePrompt::isCandidate(*s)) ids.push_back(s->id);
  }
  if (ids.empty()) co_return;
  // Marked before the first wait, so overlapping calls are dropped from here on.
  const PastDueInFlight inFlight;
  auto& dismissals = PastDueDismissals::instance();
  auto loading = dismissals.load();
  co_await loading;
  // With every candidate still hidden, the call ends here, before the permission check and the
  // subscription request.
  if (std::all_of(ids.begin(), ids.end(),
                  [&](const std::string& id) { return dismissals.isHidden(id); }))
    co_return;
  // Sorting makes the key independent of list order: services b and a of owner u give "u|a,b"
  // either way, so a reordered list does not count as a change.
  std::sort(ids.begin(), ids.end());
  std::string key = owner + "|";
  for (size_t i = 0; i < ids.size(); ++i) key += (i ? "," : "") + ids[i];
  const MonoTime now = scheduler().now();
  // The same owner and ids are checked again only after 1800 seconds; at 1799 the call stops, at
  // 1800 it goes on. Another owner or a changed set of ids gives a new key and passes at once.
  if (st.lastKey == key && st.lastCheck && now - *st.lastCheck < kPastDueRecheck) co_return;
  // Everything is captured by value because the callback is kept across waits. The null test on
  // context has to come before mounted(), and an empty isCurrent counts as current.
  const std::function<bool()> live = [context, scope, isCurrent] {
    return context != nullptr && (!isCurrent || isCurrent()) && context->mounted() &&
           scope.isCurrentNativeSession();
  };
  if (!live()) co_return;
  auto allowing = GatewayCheckoutAccess::allowed();
  const bool allowed = co_await allowing;
  if (!allowed || !live()) co_return;
  auto reading = RecurringSubscriptionApi::getRecurringSubscriptions(scope, pastDueOwnerTest(live));
  const std::vector<RecurringSubscription> subscriptions = co_await reading;
  if (!live()) co_return;
  // Recorded only once the subscriptions have arrived and the caller is still live, so an attempt
  // that ended earlier does not start the interval. The time is the one taken before the requests.
  st.lastKey = key;
  st.lastCheck = now;
  auto entries = dismissals.visible(PastDuePrompt::entries(services, subscriptions));
  if (entries.empty()) co_return;
  // A page or dialog over home: the next refresh tries again at once.
  if (Route* route = routeAround(*context); route != nullptr && !route->isCurrent()) {
    // Clearing the key is enough to lift the interval, since the test above needs a matching key
    // as well as a recent time.
    st.lastKey.reset();
    co_return;
  }
  if (!pages().has(kPastDueSheetRoute)) co_return;
  // Set before the sheet opens and kept whatever the answer, so this owner gets no second sheet
  // until another owner has been shown one or the state is reset.
  st.presentedOwner = owner;
  // Home refreshes its services while the sheet is up; the answer must not be dropped for that.
  const std::function<bool()> answered =
      homeMounted ? std::function<bool()>([context, scope, homeMounted] {
        return homeMounted() && context->mounted() && scope.isCurrentNativeSession();
      })
                  : live;
  auto presenting = _present(context, std::move(entries), scope, answered);
  co_await presenting;
}

// Shows the first entry and waits for the answer. Entries must not be empty. Both payment choices
// report their event before the liveness test, so the choice is counted even when nothing further
// happens.
Task<void> PastDueFlow::_present(BuildContext* context, std::vector<PastDueEntry> entries,
                                 AccountRequestScope scope, std::function<bool()> live) {
  // A copy, because entries is moved away in the dismissal branch and sub below refers into this
  // object across the waits.
  const PastDueEntry first = entries.front();
  const auto props = pastDueProps(entries);
  AppActionEvents::send("pastdue_sheet_view", props);
  const auto labels = serviceLocationLabels({first.service}, Translations::language());
  std::string place;
  std::optional<std::string> code;
  if (!labels.empty()) {
    place = labels.front().name;
    if (labels.front().city) place += " · " + *labels.front().city;
    code = labels.front().countryCode;
  }
  const RecurringSubscription& sub = first.subscription;
  const std::string price =
      tr("recurring_total_line", {{"total", formatMoneyFloor(sub.totalAmount)},
                                  {"currency", sub.currency},
                                  {"months", std::to_string(sub.termMonths)}});
  PastDueSheetArgs sheet{
      .sheet = {.placeTitle = place,
                .countryCode = code,
                .ipv4 = first.service ? first.service->ipv4.value_or("") : std::string(),
                .subscriptionId = sub.id,
                .accessUntil = first.accessUntil,
                .priceLine = price,
                .others = static_cast<int>(entries.size()) - 1,
                .chargeNow = first.chargeNow,
                .chargeAt = first.chargeAt},
      .canRebind = first.canRebind,
      .canPayOnce = first.canPayOnce};
  auto showing = pages().openFor<PastDueSheetAnswer>(*context, kPastDueSheetRoute, sheet);
  const std::optional<PastDueSheetAnswer> answer = co_await showing;
  // A sheet closed without an answer counts as later, and is reported as "swipe" below.
  const PastDueChoice choice = answer ? answer->choice : PastDueChoice::later;
  if (choice == PastDueChoice::rebind) {
    AppActionEvents::send("pastdue_sheet_rebind", props);
    if (!live()) co_return;
    auto rebinding = _rebind(context, sub, scope, live);
    co_await rebinding;
    co_return;
  }
  if (choice == PastDueChoice::payOnce) {
    AppActionEvents::send("pastdue_sheet_pay_once", props);
    if (!live()) co_return;
    RenewalPageOpenOptions open;
    open.forcePay = true;
    open.isCurrent = [live] { return std::optional<bool>(live()); };
    auto opening = ServiceRenewalAction::openPage(context, first.renewalServiceId(), scope, open);
    co_await opening;
    // Runs however the renewal page was left, as its outcome is not examined here.
    auto refreshing = _refresh(scope, live);
    co_await refreshing;
    co_return;
  }
  auto later = props;
  const std::string via = answer ? answer->via : "swipe";
  later["via"] = via;
  _state().lastDismissedVia = via;
  AppActionEvents::send("pastdue_sheet_later", later);
  // The whole list is stamped, not just the entry on the sheet, so the services counted under
  // others are hidden for the same period.
  auto dismissing = PastDueDismissals::instance().dismiss(std::move(entries));
  co_await dismissing;
}

// Requests a payment address for the subscription and opens it in the checkout window. Only a
// successful, non-empty answer goes that way; a success without an address ends in the snack bar
// like a failure.
Task<void> PastDueFlow::_rebind(BuildContext* context, RecurringSubscription subscription,
                                AccountRequestScope scope, std::function<bool()> live) {
  auto asking = RecurringSubscriptionApi::resubscribeRecurringSubscription(subscription.id, scope,
                                                                           pastDueOwnerTest(live));
  const DataOrFailure<std::string> answer = co_await asking;
  if (!live()) co_return;
  if (answer.isSuccess() && answer.value() && !answer.value()->empty()) {
    CheckoutWindowOptions options;
    options.armReturn = false;
    options.title = tr("checkout_window_title");
    auto paying = CheckoutWindow::openPayment(*answer.value(), "pastdue_rebind", options);
    (void)co_await paying;
    auto refreshing = _refresh(scope, live);
    co_await refreshing;
    co_return;
  }
  // Without a snack bar host the failure passes silently. The answer's own message is preferred,
  // with a general text when it has none.
  if (SnackBarHostState* host = snackBarsOf(*context)) {
    host->show(
        {.key = Key("pastdue-rebind-failed"),
         .message = answer.message() ? answer.message()->display() : tr("unexpected_error")});
  }
}

Task<void> PastDueFlow::_refresh(AccountRequestScope scope, std::function<bool()> live) {
  if (!live()) co_return;
  try {
    ServicesRefreshArgs args;
    args.accountScope = scope;
    args.isCurrent = pastDueOwnerTest(live);
    auto refreshing = ActiveServicesCacheService::requestRefresh(std::move(args));
    co_await refreshing;
  } catch (...) {
    // The catch-all also receives cancellation, which must travel on to the caller; other errors
    // end here, so a failed refresh does not fail the finished payment step.
    rethrowIfCancelled();
    // The next services refresh shows whether the billing issue is gone.
  }
}

}  // namespace quelvo

// Which subscriptions are of the shared tier, how many free slots the page offers, which one-time
// services it lists beside the subscriptions, and the pages that use or buy a slot.
#include <algorithm>
#include <set>

#include "pages/change_location/change_location_page.h"
#include "pages/recurring_subscription_page/recurring_subscription_state.h"
#include "pages/settings/settings_seams.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"

namespace quelvo {

// "past_due" still counts as paying, so the free slots of a subscription with a late payment stay
// in the sums below. Pending and ended ones add nothing.
std::vector<RecurringSubscription> RecurringSubscriptionPageState::_payingSubscriptions() const {
  std::vector<RecurringSubscription> out;
  for (const auto& s : _subscriptions) {
    if (s.status == "active" || s.status == "past_due") out.push_back(s);
  }
  return out;
}

// Decides from the surest evidence down: the subscription's own tier, then for the gateway a
// shared slot source with its id, and otherwise a match by manager and quantity. When the evidence
// is ambiguous the answer is false, which puts its slots with the personal ones.
bool RecurringSubscriptionPageState::_isShared(const RecurringSubscription& subscription) const {
  if (!subscription.vpnTier.empty()) return subscription.vpnTier == "shared";
  if (subscription.managedBy == "gateway") {
    return std::any_of(_slots.sources.begin(), _slots.sources.end(), [&](const auto& source) {
      return source.vpnTier == "shared" && source.recurringId == subscription.id;
    });
  }
  std::vector<SubscriptionSlotSource> sources;
  for (const auto& source : _slots.sources) {
    if (source.vpnTier == "shared" && source.managedBy == subscription.managedBy) {
      sources.push_back(source);
    }
  }
  if (sources.empty()) return false;
  std::vector<const RecurringSubscription*> same;
  for (const auto& s : _subscriptions) {
    if (s.managedBy == subscription.managedBy && s.vpnTier.empty()) same.push_back(&s);
  }
  // A single subscription without a tier under this manager leaves no other candidate for the
  // shared source.
  if (same.size() == 1) return true;
  const auto sameQuantity = std::count_if(same.begin(), same.end(), [&](const auto* s) {
    return s->quantity == subscription.quantity;
  });
  // Quantity decides only when it is unique. With untiered subscriptions of 1 and 3 and a shared
  // source of 3, the second is shared and the first is not; with two of 3, neither can be told
  // apart and both give false.
  if (sameQuantity == 1) {
    return std::any_of(sources.begin(), sources.end(), [&](const auto& source) {
      return source.quantity == subscription.quantity;
    });
  }
  return false;
}

int64_t RecurringSubscriptionPageState::_personalFreeSlots() const {
  int64_t sum = 0;
  for (const auto& s : _payingSubscriptions()) {
    if (!_isShared(s)) sum += s.freeSlots;
  }
  return sum;
}

int64_t RecurringSubscriptionPageState::_totalAvailableSlots() const {
  int64_t shared = 0, personal = 0;
  for (const auto& s : _payingSubscriptions()) (_isShared(s) ? shared : personal) += s.freeSlots;
  // The slots answer and the subscriptions' own counts are two readings of the shared free slots,
  // so the larger is taken instead of their sum. With 2 available, 1 shared and 3 personal the
  // result is 2 + 3 = 5.
  return std::max(_slots.available, shared) + personal;
}

std::vector<ActiveServicePtr> RecurringSubscriptionPageState::_oneTimePlans() const {
  // Ids of services that a listed subscription already pays for, whether as its main service, one
  // of several or its renewal target. They are left out below so that a service does not appear
  // both there and as a one-time plan.
  std::set<std::string> covered;
  for (const auto& s : _subscriptions) {
    if (s.serviceId > 0) covered.insert(std::to_string(s.serviceId));
    for (int64_t id : s.serviceIds) covered.insert(std::to_string(id));
    if (s.renewalServiceId > 0) covered.insert(std::to_string(s.renewalServiceId));
  }
  const auto wanted = _serviceIdParam();
  std::vector<ActiveServicePtr> out;
  for (const auto& service : _services) {
    // Entries may be null, so that test has to come before the fields are read.
    if (!service || service->access == "guest" || service->isCorporate()) continue;
    if (service->access != "owner" || service->autoRenew || service->billingMode != "manual") {
      continue;
    }
    if (!service->trialUntil.empty() || service->id.empty() || covered.count(service->id) > 0) {
      continue;
    }
    if (wanted && service->id != *wanted) continue;
    out.push_back(service);
  }
  return out;
}

// One-time services are listed only on the page for one service; for the whole account the list is
// empty. _reload also asks this to decide whether anything is on screen.
std::vector<ActiveServicePtr> RecurringSubscriptionPageState::_listedOneTime() const {
  if (!_serviceIdParam()) return {};
  return _oneTimePlans();
}

Task<void> RecurringSubscriptionPageState::_visitLocations(const char* route,
                                                           ChangeLocationArgs args) {
  return _visit(route, [this, route, args] { return pages().open(context(), route, args); });
}

// Does nothing when the route is not registered. Otherwise it waits until the opened page closes
// and reloads, since a slot may have been used or bought there; that reload also raises the action
// generation, which ends polls begun earlier.
Task<void> RecurringSubscriptionPageState::_visit(std::string route,
                                                  std::function<Task<std::any>()> open) {
  if (!_consumerCurrent() || !pages().has(route)) co_return;
  const Alive alive = this->alive();
  auto pushed = open();
  co_await pushed;
  if (!alive || !_consumerCurrent()) co_return;
  auto reloading = _reload();
  co_await reloading;
}

namespace {

// Hands the opened page the same account scope and a test tied to this page. The test looks at
// alive before using the pointer, because it may be called after this state is gone.
ChangeLocationArgs recurringLocationArgs(RecurringSubscriptionPageState& page) {
  ChangeLocationArgs args;
  args.accountScope = page._consumerAccount;
  const Alive alive = page.alive();
  RecurringSubscriptionPageState* at = &page;
  args.isCurrent = [at, alive] { return std::optional<bool>(alive && at->_consumerCurrent()); };
  args.freeEntryPlacement = "hidden";
  return args;
}

}  // namespace

Task<void> RecurringSubscriptionPageState::_useFreeSlot() {
  // These openers are plain functions, not coroutines, so leaving early means returning a task
  // that is already finished.
  if (!_consumerCurrent()) return readyTask();
  ChangeLocationArgs args = recurringLocationArgs(*this);
  args.slotOnly = true;
  return _visitLocations(kChangeLocationPageRoute, std::move(args));
}

Task<void> RecurringSubscriptionPageState::_useSharedSlot() {
  if (!_consumerCurrent()) return readyTask();
  ChangeLocationArgs args = recurringLocationArgs(*this);
  // Both flags are set here, while _useFreeSlot sets slotOnly alone and so does not ask for shared
  // slots in particular.
  args.slotOnly = true;
  args.sharedSlotOnly = true;
  return _visitLocations(kChangeLocationPageRoute, std::move(args));
}

Task<void> RecurringSubscriptionPageState::_addSharedSlot() {
  if (!_consumerCurrent()) return readyTask();
  ChangeLocationArgs args = recurringLocationArgs(*this);
  args.addSharedSlot = true;
  return _visitLocations(kAddNewServerPageRoute, std::move(args));
}

Task<void> RecurringSubscriptionPageState::_addPaidVpn() {
  if (!_consumerCurrent()) return readyTask();
  return _visitLocations(kAddNewServerPageRoute, recurringLocationArgs(*this));
}

Task<void> RecurringSubscriptionPageState::_openSharing() {
  if (!_consumerCurrent() || !pages().has(kSharingPageRoute)) return readyTask();
  return _visit(kSharingPageRoute, [this] { return pages().open(context(), kSharingPageRoute); });
}

}  // namespace quelvo

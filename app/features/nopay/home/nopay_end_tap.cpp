/*
 * Carries a tapped end notice from start-up to whoever listens to the pending kind, and brings
 * home to the front unless a purchase page is open. installNopayEndNeighbours connects both ends:
 * start-up recognises and delivers the tap, and the root navigator reports its pages to the route
 * stack. A tap consults that stack, publishes its kind and then moves the navigator; take() hands
 * the kind out once. All of this state is process-wide.
 */
#include "features/nopay/home/nopay_end_tap.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "features/nopay/home/nopay_end_notices.h"
#include "services/startup/startup_seams.h"
#include "widgets/route.h"

namespace quelvo {

namespace {

// A snapshot from the last tap; it does not change when the purchase page closes later.
bool tapRouteOpen = false;

bool isPurchaseRoute(const std::string& name) {
  return std::any_of(std::begin(kNopayPurchaseRoutes), std::end(kNopayPurchaseRoutes),
                     [&](const char* purchase) { return name == purchase; });
}

}  // namespace

// Held weakly, so the record does not keep closed pages alive. Pops are not observed; entries of
// closed pages stay, and count in size(), until has() drops them.
void NopayRouteStack::didPush(const Route& route, const Route*) {
  routes_.push_back(route.weak_from_this());
}

void NopayRouteStack::didReplace(const Route* newRoute, const Route* oldRoute) {
  if (!newRoute) return;
  const auto listed = [&](const Route* route) {
    return std::find_if(routes_.begin(), routes_.end(),
                        [&](const auto& held) { return held.lock().get() == route; });
  };
  // This iterator stays valid because the next search does not modify the vector. Expired entries
  // lock to null and so never match a real route.
  const auto oldAt = oldRoute ? listed(oldRoute) : routes_.end();
  // The navigator may have told the push of the new page already: it is then listed once.
  if (listed(newRoute) != routes_.end()) {
    if (oldAt != routes_.end()) routes_.erase(oldAt);
    return;
  }
  // The new page takes over the old one's slot, which keeps the order of the list.
  if (oldAt != routes_.end()) {
    *oldAt = newRoute->weak_from_this();
    return;
  }
  routes_.push_back(newRoute->weak_from_this());
}

bool NopayRouteStack::has() {
  std::erase_if(routes_, [](const auto& held) {
    const auto route = held.lock();
    return !route || !route->isActive();
  });
  return std::any_of(routes_.begin(), routes_.end(), [](const auto& held) {
    const auto route = held.lock();
    return route && isPurchaseRoute(route->name());
  });
}

// Created on first use and deliberately never deleted, so references to it stay valid even during
// process exit.
ValueNotifier<std::optional<std::string>>& NopayEndTap::pending() {
  static auto* notifier = new ValueNotifier<std::optional<std::string>>();
  return *notifier;
}

NopayRouteStack& NopayEndTap::routes() {
  static auto* stack = new NopayRouteStack();
  return *stack;
}

bool NopayEndTap::routeOpen() { return tapRouteOpen; }

// The flag is set before the kind is published, so a listener woken by setValue reads routeOpen()
// for this tap. A second tap before take() replaces the first kind.
void NopayEndTap::tapped(std::string kind) {
  const bool purchaseOpen = routes().has();
  tapRouteOpen = purchaseOpen;
  pending().setValue(std::move(kind));
  // A purchase under way keeps its page; otherwise home comes to the front.
  if (purchaseOpen) return;
  // Without a root navigator the kind simply stays pending.
  if (NavigatorState* navigator = rootNavigator()) navigator->popUntilFirst();
}

// Copies the kind before clearing it, so a second call returns none. Clearing goes through the
// notifier, so listeners must expect an empty value.
std::optional<std::string> NopayEndTap::take() {
  std::optional<std::string> kind = pending().value();
  pending().setValue(std::nullopt);
  return kind;
}

void NopayEndTap::resetForTest() {
  tapRouteOpen = false;
  pending().setValue(std::nullopt);
  routes().clear();
}

void installNopayEndNeighbours() {
  auto& seams = startupSeams();
  seams.nopayEndKind.install([](const std::string& id) { return NopayEndNotices::kindOf(id); });
  seams.nopayEndTapped.install([](std::string kind) { NopayEndTap::tapped(std::move(kind)); });
  // Fetched before `install` and captured by value, so the new function can list the earlier
  // observers ahead of the route stack.
  auto before = seams.navigatorObservers.fallback();
  seams.navigatorObservers.install([before] {
    std::vector<NavigatorObserver*> observers;
    if (before) observers = before();
    observers.push_back(&NopayEndTap::routes());
    return observers;
  });
}

}  // namespace quelvo

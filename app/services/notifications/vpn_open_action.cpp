/*
 * Carries a request to show a VPN from a notice to the home page, which may not exist yet.
 * enqueue() makes the request the active one, stores it when the account has an owner, and starts
 * a periodic timer. Each tick tries home's hook; after a successful selection the stored record is
 * removed, the pages above the first close and the timer stops. restore() feeds a stored record
 * back through enqueue(). Any await can let a newer request, account or page take over, so the
 * code checks again after each one.
 */
#include "services/notifications/vpn_open_action.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "foundation/cancellation.h"
#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "foundation/serial_chain.h"
#include "services/my_api/my_api.h"
#include "services/notifications/push_target.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "utils/process_instance.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

constexpr auto kVpnOpenTick = std::chrono::milliseconds(500);
// 60 ticks of 500 ms make the 30 s limit; ticks that find no home page count too.
constexpr int kVpnOpenMaxTries = 60;

struct VpnOpenState {
  // Identity token of the newest request: only the pointer is compared, the number is not read.
  std::shared_ptr<int> active;
  // Kept with activeIsCurrent so that restore() can respect the conditions of the request it finds
  // here.
  std::optional<AccountRequestScope> activeScope;
  std::function<bool()> activeIsCurrent;
  TimerHandle timer;
  // Token of the request whose hook call is in progress, null when there is none; it keeps ticks
  // from overlapping.
  std::shared_ptr<int> attempt;
  // Runs the preference changes one after another, so an older write cannot land after a newer
  // one.
  SerialChain tail;
};

VpnOpenState& vpnOpen() { return processInstance<VpnOpenState>(); }

struct VpnOpenRequest {
  std::string id;
  std::string owner;
  AccountRequestScope scope;
  std::function<bool()> isCurrent;
  std::shared_ptr<int> active;
  // Shared because the timer callback and each tick hold copies of the request, which must count
  // together.
  std::shared_ptr<int> tries = std::make_shared<int>(0);

  bool holds() const {
    // False as soon as another request becomes active, the account scope ends or the caller's own
    // test fails.
    return scope.isCurrent() && vpnOpen().active == active && (!isCurrent || isCurrent());
  }
  // The keys come out in sorted order, so equal requests give identical text and the tick can
  // recognise its record by comparing strings.
  std::string record() const { return nlohmann::json{{"id", id}, {"owner", owner}}.dump(); }
};

// One preferences change after the previous one; true only when the change and the guard hold.
Task<bool> vpnOpenMutate(std::function<bool()> guard, std::function<Task<bool>(Prefs&)> change) {
  return vpnOpen().tail.run<bool>([guard, change]() -> Task<bool> {
    // Checked when its turn comes, since the request may have been replaced while queued.
    if (!guard()) co_return false;
    auto getting = Prefs::instance();
    Prefs* prefs = co_await getting;
    if (prefs == nullptr || !guard()) co_return false;
    auto changing = change(*prefs);
    const bool ok = co_await changing;
    // A change that was written still reports false when the guard broke meanwhile, so the caller
    // does not go on.
    co_return ok&& guard();
  });
}

// The navigator's state and its liveness, so that a replaced navigator never counts as the same.
struct VpnOpenNavigator {
  NavigatorState* state = nullptr;
  Alive alive;
  bool same(NavigatorState* now) const { return state != nullptr && alive && now == state; }
};

Task<void> vpnOpenTick(VpnOpenRequest request) {
  auto& s = vpnOpen();
  ++*request.tries;
  if (!request.holds() || *request.tries > kVpnOpenMaxTries) {
    // A newer request cancels this timer when it starts its own, so the timer still running is
    // this one, also when the newer never started (its store failed or its guard broke).
    s.timer.cancel();
    co_return;
  }
  // The previous hook call has not finished. This tick is already counted, yet a call in progress
  // may still complete after the limit has stopped the timer.
  if (s.attempt) co_return;
  NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
  const auto& source = VpnOpenAction::hookSource();
  const VpnOpenHook hook = source ? source() : VpnOpenHook{};
  // Not ready yet: the timer stays and the next tick looks again.
  if (root == nullptr || !hook.fn) co_return;
  const VpnOpenNavigator seen{root, root->alive()};
  s.attempt = request.active;
  const auto clearAttempt = [&request] {
    // Fetched anew because resetForTest() may have replaced the state during an await; the
    // comparison keeps another request's token untouched.
    auto& now = vpnOpen();
    if (now.attempt == request.active) now.attempt.reset();
  };
  bool selected = false;
  try {
    const std::function<bool()> guard = [request] { return request.holds(); };
    auto selecting = hook.fn(request.id, request.scope, guard);
    selected = co_await selecting;
  } catch (...) {
    rethrowIfCancelled();
    selected = false;
  }
  // The page that published the hook must still be the one publishing it, otherwise the selection
  // was made on a page that is gone.
  const auto sameHook = [&hook] {
    const auto& source = VpnOpenAction::hookSource();
    const VpnOpenHook now = source ? source() : VpnOpenHook{};
    return now.owner == hook.owner && static_cast<bool>(now.fn);
  };
  // Any mismatch only gives up this attempt; the timer runs on and the next tick decides afresh.
  if (!selected || !request.holds() || !sameHook() ||
      !seen.same(navigatorOfKey(oskelNavigatorKey()))) {
    clearAttempt();
    co_return;
  }
  // Requests without an owner were never stored, so there is nothing to remove.
  if (!request.owner.empty()) {
    const std::string mine = request.record();
    auto removing = vpnOpenMutate([request] { return request.holds(); },
                                  [mine](Prefs& prefs) -> Task<bool> {
                                    // Removes the record only while it is still this request's own
                                    // text.
                                    if (prefs.getString(kPendingVpnOpenKey) != mine) {
                                      return readyTask(false);
                                    }
                                    return prefs.remove(kPendingVpnOpenKey);
                                  });
    bool removed = false;
    try {
      removed = co_await removing;
    } catch (...) {
      rethrowIfCancelled();
      removed = false;
    }
    if (!removed) {
      clearAttempt();
      co_return;
    }
  }
  NavigatorState* now = navigatorOfKey(oskelNavigatorKey());
  // The removal was another await, so the request and the navigator are checked once more before
  // pages close.
  if (request.holds() && seen.same(now)) {
    now->popUntilFirst();
    vpnOpen().timer.cancel();
  }
  clearAttempt();
}

Task<void> vpnOpenRestoreSeam() { return VpnOpenAction::restore(); }

}  // namespace

Task<void> VpnOpenAction::enqueue(std::string serviceId, std::optional<AccountRequestScope> given,
                                  std::function<bool()> isCurrent) {
  const AccountRequestScope scope = given ? *given : MyAPI::captureAccountRequestScope();
  // Adding the prefix lets the notice parser judge the id, so both ways in accept the same ids.
  if (!vpnOpenServiceId("vpn:" + serviceId)) co_return;
  if (!scope.isCurrent() || (isCurrent && !isCurrent())) co_return;
  auto& s = vpnOpen();
  VpnOpenRequest request{.id = std::move(serviceId),
                         .owner = scope.owner(),
                         .scope = scope,
                         .isCurrent = isCurrent,
                         .active = std::make_shared<int>(0)};
  // From here on an earlier request no longer holds, even before this one is stored.
  s.active = request.active;
  s.activeScope = scope;
  s.activeIsCurrent = isCurrent;
  if (!request.owner.empty()) {
    const std::string text = request.record();
    auto storing = vpnOpenMutate(
        [request] { return request.holds(); },
        [text](Prefs& prefs) -> Task<bool> { return prefs.setString(kPendingVpnOpenKey, text); });
    const bool stored = co_await storing;
    // Without a stored record no polling starts; an earlier request's timer then stops itself at
    // its next tick.
    if (!stored) co_return;
  }
  if (!request.holds()) co_return;
  auto& now = vpnOpen();
  // One timer serves all requests, so the earlier one is cancelled before it is replaced.
  now.timer.cancel();
  *request.tries = 0;
  now.timer = scheduler().periodic(kVpnOpenTick,
                                   [request] { spawn(vpnOpenTick(request), "vpn open tick"); });
}

Task<void> VpnOpenAction::restore() {
  const AccountRequestScope present = MyAPI::captureAccountRequestScope();
  auto& s = vpnOpen();
  // Noted before the first await: if enqueue() runs while the preferences load, the token differs
  // and the older stored request does not displace the newer one.
  const auto noted = s.active;
  const auto notedScope = s.activeScope;
  const auto notedIsCurrent = s.activeIsCurrent;
  const auto guard = [present, noted, notedScope, notedIsCurrent] {
    return present.isCurrent() && vpnOpen().active == noted &&
           (!notedScope || notedScope->isCurrent()) && (!notedIsCurrent || notedIsCurrent());
  };
  if (!guard() || present.owner().empty()) co_return;
  auto getting = Prefs::instance();
  Prefs* prefs = co_await getting;
  if (prefs == nullptr || !guard()) co_return;
  const auto text = prefs->getString(kPendingVpnOpenKey);
  if (!text) co_return;
  const nlohmann::json record = parseJsonBounded(*text);
  // Exactly two members are accepted, both strings; any other record is ignored and left in place.
  if (record.is_discarded() || !record.is_object() || record.size() != 2) co_return;
  const nlohmann::json* id = jsonMember(record, "id");
  const nlohmann::json* owner = jsonMember(record, "owner");
  if (id == nullptr || owner == nullptr || !id->is_string() || !owner->is_string() ||
      owner->get<std::string>() != present.owner()) {
    co_return;
  }
  if (!guard()) co_return;
  // The record passes through the full enqueue, which stores it again and gives it a new token and
  // a fresh count of tries.
  auto enqueuing =
      enqueue(id->get<std::string>(), notedScope ? *notedScope : present, notedIsCurrent);
  co_await enqueuing;
}

std::function<VpnOpenHook()>& VpnOpenAction::hookSource() {
  static std::function<VpnOpenHook()> source;
  return source;
}

void VpnOpenAction::install() { startupSeams().restoreVpnOpen.install(vpnOpenRestoreSeam); }

void VpnOpenAction::resetForTest() {
  // Looks at the slot directly so that a reset does not create the state only to discard it.
  if (auto& s = processSlot<VpnOpenState>()) s->timer.cancel();
  processSlot<VpnOpenState>().reset();
}

}  // namespace quelvo

/*
 * Puts lambdas in place of the split engine's hooks; they answer from the fake's fields and write
 * down what they were asked. The lambdas capture nothing and reach the fake through one static
 * pointer, so a single fake is in force at a time: install() sets the pointer and swaps the hooks,
 * and the destructor undoes both. A test sets the fields before or between the steps of a save,
 * then reads the counters, the argument lists and the log, whose order shows which call came
 * first.
 */
#pragma once
// A thin engine for the location split page's save: the tunnel's identity and status as a test
// sets them, the reconnect's and the connect's answers, and a log of every call in order. The
// configuration-apply attempt is the engine's own.
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "pages/split/location_split_engine.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"

namespace quelvo::testing {

struct FakeSplitEngine {
  std::optional<std::string> active;
  VPNProtocolType selected = VPNProtocolType::wireguard;
  // Each reading takes the front while more than one is queued; the last one stays.
  std::deque<TunnelStatus> statuses{TunnelStatus::disconnected};
  // Counts held readings too, at the moment they start to wait.
  int statusReads = 0;
  std::optional<Completer<TunnelStatus>> heldStatus;          // readings wait on it while set
  std::function<Task<bool>(const ReconnectArgs&)> reconnect;  // default: answers true
  std::vector<std::string> reconnects;                        // service ids
  std::vector<ReconnectArgs> reconnectArgs;
  bool connectAnswer = true;
  std::vector<std::pair<std::string, VPNProtocolType>> connects;
  std::vector<MonoTime> disconnects;
  std::optional<ActiveServiceList> fetched;  // none: the fetch fails
  std::vector<std::string> log;              // "require:<id>:<rev>", "release:<id>", ...
  // The apply leases held when the latest release ran; -1 until one has run.
  int leasesAtRelease = -1;

  // Hands out a reference to the pointer itself, so install() and the destructor can assign
  // through it.
  static FakeSplitEngine*& current() {
    static FakeSplitEngine* f = nullptr;
    return f;
  }

  // With {connected, connecting} queued, the first reading is connected and each later one
  // connecting. The queue must hold at least one entry, since front() of an empty deque is
  // undefined.
  TunnelStatus nextStatus() {
    ++statusReads;
    const TunnelStatus s = statuses.front();
    if (statuses.size() > 1) statuses.pop_front();
    return s;
  }

  void install() {
    current() = this;
    auto& e = locationSplitEngine();
    e.status.replace([](StatusArgs) -> Task<TunnelStatus> {
      auto* f = current();
      // A held reading leaves the status queue as it is; the answer comes from the completer.
      if (f->heldStatus) {
        ++f->statusReads;
        auto held = f->heldStatus->future();
        co_return co_await held;
      }
      co_return f->nextStatus();
    });
    e.activeServiceId.replace([] { return current()->active; });
    e.selectedProtocol.replace([] { return current()->selected; });
    e.selectProtocol.replace([](VPNProtocolType t) { current()->selected = t; });
    e.reconnectIfActive.replace([](std::string id, ReconnectArgs args) -> Task<bool> {
      auto* f = current();
      // Recorded before the answer is sought, so a reconnect that throws or doesn't end still
      // shows in the log.
      f->reconnects.push_back(id);
      f->reconnectArgs.push_back(args);
      f->log.push_back("reconnect:" + id);
      if (!f->reconnect) co_return true;
      auto answer = f->reconnect(args);
      co_return co_await answer;
    });
    e.connectService.replace([](ActiveService s, ConnectArgs args) -> Task<bool> {
      auto* f = current();
      // A connect without a protocol is recorded as wireguard, the same as one that asks for it.
      f->connects.emplace_back(s.id, args.protocol.value_or(VPNProtocolType::wireguard));
      co_return f->connectAnswer;
    });
    e.disconnect.replace([](DisconnectArgs) -> Task<bool> {
      current()->disconnects.push_back(scheduler().now());
      co_return true;
    });
    // Logs the need with its revision, or "-" when there is none, and hands back the function that
    // ends it. That function notes the lease count as it runs, which shows whether the attempt was
    // still open.
    e.requireSavedRouting.replace([](std::string id, std::optional<int64_t> revision) {
      current()->log.push_back("require:" + id + ":" +
                               (revision ? std::to_string(*revision) : std::string("-")));
      return std::function<void()>([id] {
        auto* f = current();
        f->log.push_back("release:" + id);
        f->leasesAtRelease = MyVPN::state().configurationApplyLeases;
      });
    });
    e.invalidateAll.replace([](std::function<bool()>) -> Task<void> {
      current()->log.push_back("profiles");
      co_return;
    });
    e.clearServiceConfigurations.replace([](std::function<std::optional<bool>()>) -> Task<void> {
      current()->log.push_back("configurations");
      co_return;
    });
    e.requestRefresh.replace([]() -> Task<void> {
      current()->log.push_back("refresh");
      co_return;
    });
    e.getActiveServices.replace([]() -> Task<DataOrFailure<ActiveServiceList>> {
      auto* f = current();
      if (!f->fetched) co_return DataOrFailure<ActiveServiceList>::failure(UserText::of("offline"));
      co_return DataOrFailure<ActiveServiceList>::data(*f->fetched);
    });
    e.cachedServicesForAccount.replace(
        []() -> std::optional<ActiveServiceList> { return std::nullopt; });
  }
  ~FakeSplitEngine() {
    // Comes before the pointer is cleared: the lambdas use current() without a null check.
    LocationSplitEngine::resetForTest();
    current() = nullptr;
  }

  // Matches a whole entry: "release:11" is found, "release" alone is not.
  bool logged(const std::string& entry) const {
    return std::find(log.begin(), log.end(), entry) != log.end();
  }
};

}  // namespace quelvo::testing

/*
 * Stands in for the engine behind the home page: overrides answer from plain public fields and
 * append or count what they were asked. The fields are script and record at once: a test sets
 * them, a stop or connect changes some of them, and later reads return the changed values. One
 * status read and one connect can each be parked in a Completer, so the test decides when the
 * waiting code goes on. Several overrides note the call and then pass it to HomeEngine, so the
 * base behaviour still runs. One engine keeps its records across mounts, so a test that mounts
 * repeatedly clears them itself.
 */
#pragma once
// A scripted tunnel controller for the home page: its status (answered at once, or held until the
// test releases it), connect result and delay (or held until the test answers it), generation,
// apply count, active service and last result; its stop answer, delay and failure and whether
// the tunnel falls at once; it records every connect and every stop with its source.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "pages/home/home_engine.h"

namespace quelvo::testing {

class FakeHomeEngine : public HomeEngine {
 public:
  Task<TunnelStatus> status() override {
    ++statusReads;
    if (holdStatus) {
      // One read can be held at a time: a second one replaces the completer, and releaseStatus
      // then answers the later read.
      heldStatus.emplace();
      return heldStatus->future();
    }
    return readyTask(tunnelStatus);
  }
  // Answers the held status read.
  void releaseStatus(TunnelStatus answer) {
    // Needs a held read. The completer is taken out and the hold lifted before completing, because
    // the code that wakes may read the status again and must then get tunnelStatus at once. The
    // answer is not written to tunnelStatus.
    auto held = *heldStatus;
    heldStatus.reset();
    holdStatus = false;
    held.complete(answer);
  }
  Task<bool> disconnect(DisconnectSource source) override {
    stops.push_back(source);
    // Stops and connects share one counter. From a fresh engine, a connect and a stop give
    // generation 2 and stopRevision 2; the next connect gives 3 and leaves stopRevision at 2.
    ++generation;
    stopRevision = generation;
    // The tunnel falls at the call itself, before stopDelay has passed and even if the stop then
    // fails with stopError.
    if (stopDropsTunnel) {
      tunnelStatus = TunnelStatus::disconnected;
      activeService.reset();
    }
    if (stopError) return failedAfter(stopDelay);
    return delayed(stopAnswer, stopDelay);
  }
  Task<ConnectResult> connect(ActiveServicePtr service, VPNProtocolType protocol) override {
    ++generation;
    // A null service is recorded as an empty id, so connects and connectProtocols keep matching
    // indexes.
    connects.push_back(service ? service->id : "");
    connectProtocols.push_back(protocol);
    // Takes effect before the delay or hold and whatever connectResult says, so a failed connect
    // can still leave the tunnel up. Unset, the status stays as it was.
    if (statusAfterConnect) tunnelStatus = *statusAfterConnect;
    if (connectSetsActive && service) activeService = service->id;
    // A held connect ignores connectResult and connectDelay. The flag stays set until the test
    // clears it. lastResult is not written on either path, so a test that needs it sets it too.
    if (holdConnect) {
      heldConnect.emplace();
      return heldConnect->future();
    }
    return delayed(connectResult, connectDelay);
  }
  bool canConnect(const ActiveService&, std::optional<VPNProtocolType>) override {
    return connectAllowed;
  }
  std::optional<std::string> connectBlockedReasonKey(const ActiveService&,
                                                     std::optional<VPNProtocolType>) override {
    return blockedReason;
  }
  // Shares one field with selectedProtocol(), so setSelectedProtocol changes both answers.
  std::optional<VPNProtocolType> activeProtocolType() const override { return protocol; }
  void trace(const std::string& text) override { traces.push_back(text); }
  std::vector<VPNProtocolType> availableProtocolsForService(const ActiveService* s) override {
    if (available) return s ? *available : std::vector<VPNProtocolType>{};
    return HomeEngine::availableProtocolsForService(s);
  }
  void setSelectedProtocol(VPNProtocolType p) override { protocol = p; }
  std::optional<VPNProtocolType> preferredProtocol() const override { return preferred; }
  void clearPreferredProtocol() override {
    // The field must go as well as the base's preference, since preferredProtocol() answers from
    // it.
    preferred.reset();
    ++preferredCleared;
    HomeEngine::clearPreferredProtocol();
  }
  void rememberPreferredProtocol(VPNProtocolType p) override {
    // Leaves preferred alone: preferredProtocol() goes on answering what the test set.
    remembered.push_back(p);
    HomeEngine::rememberPreferredProtocol(p);
  }
  Task<DataOrFailure<ActiveService>> loadServiceConfiguration(ActiveService s,
                                                              VPNProtocolType) override {
    if (configurationFails) {
      return readyTask(DataOrFailure<ActiveService>::expected(UserText::of("no profile")));
    }
    return readyTask(DataOrFailure<ActiveService>::data(std::move(s)));
  }
  // Counts the holds taken and finished, and the owned answer of each finish.
  class Hold : public HomeSwitchHold {
   public:
    explicit Hold(FakeHomeEngine& engine) : engine_(engine) {}
    Task<void> run(std::function<Task<void>()> step) override { return step(); }
    Task<void> finish(bool owned) override {
      engine_.holdFinishes.push_back(owned);
      return readyTask();
    }

   private:
    FakeHomeEngine& engine_;
  };
  Task<HomeSwitchHoldPtr> holdForSwitch(ActiveService, VPNProtocolType) override {
    ++holdsTaken;
    return readyTask(HomeSwitchHoldPtr(std::make_shared<Hold>(*this)));
  }
  // Counts the switches asked of the engine; the switch itself is the stand-in's.
  Task<void> switchToService(ServiceSwitchArgs args) override {
    ++switchesAsked;
    return HomeEngine::switchToService(std::move(args));
  }
  Task<bool> refreshDaemonProtocols() override {
    ++daemonRefreshes;
    return readyTask(daemonListChanged);
  }
  // A check hold that carries a gate when checkHoldGated is set; each release is counted.
  class CheckHold : public HomeCheckHold {
   public:
    explicit CheckHold(bool gate) : gate_(gate) {}
    bool gated() const override { return gate_; }

   private:
    bool gate_;
  };
  Task<HomeCheckHoldPtr> holdForCheck(ActiveService, VPNProtocolType) override {
    ++checkHoldsTaken;
    return readyTask(HomeCheckHoldPtr(std::make_shared<CheckHold>(checkHoldGated)));
  }
  Task<void> endCheckHold(HomeCheckHoldPtr) override {
    ++checkHoldsEnded;
    return readyTask();
  }
  int64_t lastStopRevision() const override { return stopRevision; }
  std::optional<std::string> latestFreeSessionId() const override { return freeSessionId; }
  bool traced(const std::string& part) const {
    // Matches a part of any trace since the list was last cleared.
    for (const auto& t : traces) {
      if (t.find(part) != std::string::npos) return true;
    }
    return false;
  }
  int64_t connectGeneration() const override { return generation; }
  int configurationApplyCount() const override { return applyCount; }
  std::optional<std::string> activeServiceId() const override { return activeService; }
  std::optional<ConnectResult> lastConnectResult() const override { return lastResult; }
  std::optional<VPNProtocolType> selectedProtocol() const override { return protocol; }
  bool splitTunnelActive() const override { return split; }
  std::function<ActiveServicePtr()>& selectionHook() override { return hook; }

  TunnelStatus tunnelStatus = TunnelStatus::disconnected;
  bool holdStatus = false;
  std::optional<Completer<TunnelStatus>> heldStatus;
  int statusReads = 0;
  ConnectResult connectResult = ConnectResult::success();
  Duration connectDelay{0};
  int64_t generation = 0;
  int applyCount = 0;
  std::optional<std::string> activeService;
  std::optional<ConnectResult> lastResult;
  std::optional<VPNProtocolType> protocol;
  bool split = false;
  std::function<ActiveServicePtr()> hook;
  std::vector<DisconnectSource> stops;
  std::vector<std::string> connects;
  std::vector<VPNProtocolType> connectProtocols;
  std::optional<TunnelStatus> statusAfterConnect;
  bool connectSetsActive = false;
  bool holdConnect = false;
  std::optional<Completer<ConnectResult>> heldConnect;
  bool stopAnswer = true;
  bool stopError = false;
  bool stopDropsTunnel = true;
  Duration stopDelay{0};
  bool connectAllowed = true;
  std::optional<std::string> blockedReason;
  std::vector<std::string> traces;
  std::optional<std::vector<VPNProtocolType>> available;
  std::optional<VPNProtocolType> preferred;
  int preferredCleared = 0;
  std::vector<VPNProtocolType> remembered;
  bool configurationFails = false;
  int holdsTaken = 0;
  int switchesAsked = 0;
  std::vector<bool> holdFinishes;
  int daemonRefreshes = 0;
  bool daemonListChanged = false;
  // Below the first generation, 0, so a fresh engine's stop revision matches no generation.
  int64_t stopRevision = -1;
  std::optional<std::string> freeSessionId;
  bool checkHoldGated = false;
  int checkHoldsTaken = 0;
  int checkHoldsEnded = 0;

 private:
  // The result is copied at the call, so changing connectResult during the wait does not alter an
  // answer already on its way. A zero wait skips the sleep and needs no fake time.
  template <class T>
  static Task<T> delayed(T result, Duration wait) {
    if (wait.count() > 0) co_await sleep(wait);
    co_return result;
  }
  static Task<bool> failedAfter(Duration wait) {
    if (wait.count() > 0) co_await sleep(wait);
    // Thrown inside the coroutine, so the error reaches whoever awaits the stop, not the line that
    // calls it.
    throw std::runtime_error("daemon stop failed");
  }
};

}  // namespace quelvo::testing

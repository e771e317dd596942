/*
 * Serves the home page's tunnel requests in two ways. The HomeEngine defaults build owned
 * connects, conditional stops, waits and holds from the few calls a scripted engine supplies,
 * mainly status(), disconnect() and connect(), while the MyVpnHomeEngine overrides pass the same
 * requests to the static MyVPN controller. Small adapter classes wrap the controller's apply
 * attempts and holds in the home interfaces, and the controller's own object is taken out again
 * when a call needs it. Several defaults also read or write MyVPN::state(), so a scripted engine
 * shares that state with the controller. Some tasks and closures keep a plain pointer or reference
 * to the engine, which must outlive them.
 */
#include "pages/home/home_engine.h"

#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/switch_hold.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"

namespace quelvo {
namespace {

// The pause runs from the end of one status read to the start of the next, so slow reads stretch
// the cycle beyond this value.
constexpr auto kStandInStopPoll = std::chrono::milliseconds(300);

// An attempt of a stand-in controller: its stop is the controller's stop.
class StandInApplyAttempt : public HomeApplyAttempt {
 public:
  // Keeps a reference, not ownership: the engine must outlive the attempt.
  explicit StandInApplyAttempt(HomeEngine& engine) : engine_(engine) {}
  void finish() override {}
  bool cancelled() const override { return cancelled_; }
  // Only sets the flag that cancelled() reports; the engine is not told, so a connect already
  // running is stopped through stopOwnedNativeAttempt instead.
  bool cancelPendingConnect() override {
    cancelled_ = true;
    return true;
  }
  Task<bool> stopOwnedNativeAttempt(std::function<void(int64_t)> onRevision) override {
    // The connect operation that holds this attempt also holds the controller.
    auto stopping = engine_.stop(DisconnectSource::app, false);
    // Read after stop() has been called, so an engine that raises its generation inside that call
    // reports the new value. The stop need not have completed; its outcome comes through the
    // returned task.
    if (onRevision) onRevision(engine_.connectGeneration());
    return stopping;
  }

 private:
  HomeEngine& engine_;
  bool cancelled_ = false;
};

// Forwards to the controller's attempt and shares ownership of it, so the attempt stays alive as
// long as home holds this wrapper.
class EngineApplyAttempt : public HomeApplyAttempt {
 public:
  explicit EngineApplyAttempt(ApplyAttemptPtr attempt) : attempt_(std::move(attempt)) {}
  void finish() override { attempt_->finish(); }
  bool cancelled() const override { return attempt_->cancelled; }
  bool cancelPendingConnect() override { return attempt_->cancelPendingConnect(); }
  Task<bool> stopOwnedNativeAttempt(std::function<void(int64_t)> onRevision) override {
    return attempt_->stopOwnedNativeAttempt(std::move(onRevision));
  }
  // Lets connectOwned hand the controller its own attempt, so the connect and a later cancel or
  // stop act on the same object.
  ApplyAttemptPtr engineAttempt() const override { return attempt_; }

 private:
  ApplyAttemptPtr attempt_;
};

// Without the controller there is no gate to hold.
class StandInSwitchHold : public HomeSwitchHold {
 public:
  // Calls the step at once and returns its task unchanged, so a switch written against a hold runs
  // the same steps without one.
  Task<void> run(std::function<Task<void>()> step) override { return step(); }
  Task<void> finish(bool) override { return readyTask(); }
};

// Adapts the controller's hold to the home interface. The shared pointer keeps the hold alive
// while home still has steps to run in it.
class EngineSwitchHold : public HomeSwitchHold {
 public:
  explicit EngineSwitchHold(SwitchHoldPtr hold) : hold_(std::move(hold)) {}
  Task<void> run(std::function<Task<void>()> step) override { return hold_->run(step); }
  Task<void> finish(bool owned) override { return hold_->finish(owned); }
  // Depends on the application gate alone: an empty pointer or a hold without a gate reads as not
  // live.
  bool live() const override { return hold_ && hold_->appGate.has_value(); }
  Task<bool> rearm() override { return hold_->rearm(); }

 private:
  SwitchHoldPtr hold_;
};

// A coroutine because the controller's hold must be awaited before it can be wrapped. The service
// is taken by value, so it lives in the coroutine frame until the wait ends.
Task<HomeSwitchHoldPtr> engineHold(ActiveService service, VPNProtocolType protocol) {
  const auto holding = MyVPN::holdForSwitch(service, protocol);
  SwitchHoldPtr hold = co_await holding;
  co_return std::make_shared<EngineSwitchHold>(std::move(hold));
}

// Polls until the tunnel reads disconnected, the caller's test fails or the time is up; the last
// two both give false. With a limit of 1000 ms and instant reads it reads at 0, 300, 600 and 900
// ms, then ends at 1200 ms. A zero limit returns false without reading at all.
Task<bool> standInWaitDown(HomeEngine* engine, Duration limit, TunnelTest isCurrent) {
  const MonoTime end = scheduler().now() + limit;
  while (scheduler().now() < end) {
    // Asked before each read, so a caller that has moved on gets false even if the tunnel is down
    // by then.
    if (!tunnelTestHolds(isCurrent)) co_return false;
    // The test is copied here, not moved, because the next round needs it again.
    const auto read = engine->readStatus(true, isCurrent);
    if (co_await read == TunnelStatus::disconnected) co_return true;
    co_await sleep(kStandInStopPoll);
  }
  co_return false;
}

// Connects with arguments the caller has filled in and turns the outcome into a ConnectResult.
// Holding the shared pointer in the coroutine frame keeps the service alive through the wait; a
// null service ends here without reaching the controller.
Task<ConnectResult> ownedConnect(ActiveServicePtr service, ConnectArgs args) {
  if (!service) co_return ConnectResult(ConnectResultReason::unknown, "no service");
  auto connecting = MyVPN::connectService(*service, std::move(args));
  const bool connected = co_await connecting;
  // The recorded result carries the reason, so it wins over the plain bool. The bool decides only
  // when nothing is recorded: true becomes success, false becomes an unknown failure.
  if (const auto& last = MyVPN::state().lastConnectResult) co_return *last;
  co_return connected ? ConnectResult::success() : ConnectResult(ConnectResultReason::unknown);
}

// A connect from the home screen is the user's; its outcome is the engine's last result.
Task<ConnectResult> connectThroughEngine(ActiveServicePtr service, VPNProtocolType protocol) {
  if (!service) co_return ConnectResult(ConnectResultReason::unknown, "no service");
  ConnectArgs args;
  args.protocol = protocol;
  args.userInitiated = true;
  auto connecting = MyVPN::connectService(*service, std::move(args));
  const bool connected = co_await connecting;
  if (const auto& last = MyVPN::state().lastConnectResult) co_return *last;
  co_return connected ? ConnectResult::success() : ConnectResult(ConnectResultReason::unknown);
}

}  // namespace

ActiveServicePtr HomeEngine::resolveSelectedService(std::optional<VPNProtocolType> protocol,
                                                    const ActiveServicePtr& current,
                                                    const ActiveServiceList& services,
                                                    const SelectionArgs& args) {
  return MyVPN::resolveSelectedService(protocol, current, services, args);
}

std::optional<std::string> HomeEngine::pinnedServiceId(const std::optional<std::string>& id,
                                                       const ActiveServiceList& services,
                                                       bool pin) {
  return MyVPN::pinnedServiceId(id, services, pin);
}

void HomeEngine::trace(const std::string& text) { MyVPN::trace(text); }

// Both arguments are dropped: whatever status() reports is passed on, including an unknown state.
Task<TunnelStatus> HomeEngine::readStatus(bool, TunnelTest) { return status(); }

// Routes to the virtual disconnect(), so overriding that one call also catches the stops made by
// apply attempts, conditional stops and disconnectIf. The reconnect hold flag has no effect here.
Task<bool> HomeEngine::stop(DisconnectSource source, bool) { return disconnect(source); }

HomeApplyAttemptPtr HomeEngine::beginOwnedConfigurationApply(TunnelTest) {
  return std::make_shared<StandInApplyAttempt>(*this);
}

// The user flag and the attempt do not reach connect(); a scripted engine sees the same call as
// for a plain connect.
Task<ConnectResult> HomeEngine::connectOwned(ActiveServicePtr service, VPNProtocolType protocol,
                                             bool, HomeApplyAttemptPtr) {
  return connect(std::move(service), protocol);
}

ConditionalStop HomeEngine::captureCurrentConditionalStop(TunnelTest condition, std::string,
                                                          DisconnectSource source) {
  // The condition is evaluated when the closure is called, not when it is captured, so it judges
  // the state at stop time. The closure holds a plain this pointer and must not be called after
  // the engine is gone. The service id is not used.
  return [this, condition = std::move(condition), source]() -> Task<bool> {
    if (!tunnelTestHolds(condition)) return readyTask(false);
    return stop(source, false);
  };
}

Task<bool> HomeEngine::waitUntilDisconnected(Duration limit, TunnelTest isCurrent) {
  return standInWaitDown(this, limit, std::move(isCurrent));
}

bool HomeEngine::canConnect(const ActiveService& service, std::optional<VPNProtocolType> protocol) {
  return MyVPN::canConnect(service, protocol);
}

std::optional<std::string> HomeEngine::connectBlockedReasonKey(
    const ActiveService& service, std::optional<VPNProtocolType> protocol) {
  return MyVPN::connectBlockedReasonKey(service, protocol);
}

std::optional<VPNProtocolType> HomeEngine::activeProtocolType() const {
  return MyVPN::activeProtocolType();
}

std::vector<VPNProtocolType> HomeEngine::availableProtocolsForService(
    const ActiveService* service) {
  return MyVPN::availableProtocolsForService(service);
}

// Writes the controller's shared state even for a scripted engine, whose own selectedProtocol()
// shows the change only if it reads that state.
void HomeEngine::setSelectedProtocol(VPNProtocolType protocol) {
  MyVPN::state()._selectedProtocol = protocol;
}

std::optional<VPNProtocolType> HomeEngine::preferredProtocol() const {
  return MyVPN::state().preferredProtocol;
}

void HomeEngine::rememberPreferredProtocol(VPNProtocolType protocol) {
  // Set before the call below, so code run by it already sees the protocol as the customer's
  // choice.
  MyVPN::state().protocolChosenByCustomer = true;
  MyVPN::rememberPreferredProtocol(protocol);
}

void HomeEngine::clearPreferredProtocol() { MyVPN::clearPreferredProtocol(); }

Task<DataOrFailure<ActiveService>> HomeEngine::loadServiceConfiguration(ActiveService service,
                                                                        VPNProtocolType protocol) {
  return MyVPN::loadServiceConfiguration(std::move(service), protocol);
}

Task<HomeSwitchHoldPtr> HomeEngine::holdForSwitch(ActiveService, VPNProtocolType) {
  // The explicit HomeSwitchHoldPtr gives readyTask the interface pointer type that the return type
  // needs. The caller gets a real object, never null, whose live() and rearm() stay at the false
  // defaults.
  return readyTask(HomeSwitchHoldPtr(std::make_shared<StandInSwitchHold>()));
}

// The switch runs through this engine's virtual calls, so scripted connects and stops take part in
// it. The engine must stay alive until the task ends.
Task<void> HomeEngine::switchToService(ServiceSwitchArgs args) {
  return runServiceSwitch(this, std::move(args));
}

// Not overridden by MyVpnHomeEngine, so a scripted engine also asks the real daemon unless it
// replaces this call.
Task<bool> HomeEngine::refreshDaemonProtocols() {
  return LinuxDaemonVPNProtocol::refreshDaemonProtocols();
}

// A stand-in has nothing to load or restore; the controller's own rules are its.
Task<void> HomeEngine::loadPreferredProtocol() { return readyTask(); }
Task<void> HomeEngine::restoreActiveService() { return readyTask(); }
Task<bool> HomeEngine::prepareKestrixRecovery(std::string, std::function<bool()>) {
  return readyTask(false);
}

int64_t HomeEngine::lastStopRevision() const { return MyVPN::state()._lastStopRevision; }

std::optional<std::string> HomeEngine::latestFreeSessionId() const { return std::nullopt; }

Task<bool> HomeEngine::disconnectIf(DisconnectSource source, bool keepReconnectHold,
                                    TunnelTest beforeNativeStop) {
  // The test is asked once, before stop() is called; an answer that changes later does not halt
  // the stop.
  if (!tunnelTestHolds(beforeNativeStop)) return readyTask(false);
  return stop(source, keepReconnectHold);
}

Task<HomeCheckHoldPtr> HomeEngine::holdForCheck(ActiveService, VPNProtocolType) {
  // The plain base object reports neither a gate nor application traffic inside the hold, so a
  // check sees itself as running unheld.
  return readyTask(std::make_shared<HomeCheckHold>());
}

Task<void> HomeEngine::endCheckHold(HomeCheckHoldPtr) { return readyTask(); }

namespace {

class EngineCheckHold : public HomeCheckHold {
 public:
  // The member is public so that endCheckHold can give the same hold back to the controller.
  explicit EngineCheckHold(SwitchHoldPtr hold) : hold(std::move(hold)) {}
  // No native hold exists on this desktop: only an application gate counts.
  bool gated() const override { return hold && hold->appGate.has_value(); }
  bool appInsideHold() const override { return hold && hold->appInsideHold(); }
  SwitchHoldPtr hold;
};

Task<HomeCheckHoldPtr> engineCheckHold(ActiveService service, VPNProtocolType protocol) {
  const auto holding = MyVPN::holdForCheck(service, protocol);
  SwitchHoldPtr hold = co_await holding;
  co_return std::make_shared<EngineCheckHold>(std::move(hold));
}

}  // namespace

int64_t MyVpnHomeEngine::lastStopRevision() const { return MyVPN::state()._lastStopRevision; }

std::optional<std::string> MyVpnHomeEngine::latestFreeSessionId() const {
  return MyVPN::latestFreeSessionId();
}

Task<bool> MyVpnHomeEngine::disconnectIf(DisconnectSource source, bool keepReconnectHold,
                                         TunnelTest beforeNativeStop) {
  DisconnectArgs args;
  args.source = source;
  args.keepReconnectHold = keepReconnectHold;
  // Handed to the controller instead of being asked here, unlike the default, which tests before
  // it calls stop().
  args.beforeNativeStop = std::move(beforeNativeStop);
  return MyVPN::disconnect(std::move(args));
}

Task<HomeCheckHoldPtr> MyVpnHomeEngine::holdForCheck(ActiveService service,
                                                     VPNProtocolType protocol) {
  return engineCheckHold(std::move(service), protocol);
}

Task<void> MyVpnHomeEngine::endCheckHold(HomeCheckHoldPtr hold) {
  // The cast gives null for a null pointer and for a hold of another class. Those cases, and a
  // wrapper around an empty hold, have nothing to release and end at once.
  const auto* engineHold = dynamic_cast<const EngineCheckHold*>(hold.get());
  if (!engineHold || !engineHold->hold) return readyTask();
  return MyVPN::endCheckHold(engineHold->hold);
}

Task<void> MyVpnHomeEngine::loadPreferredProtocol() { return MyVPN::loadPreferredProtocol(); }
Task<void> MyVpnHomeEngine::restoreActiveService() { return MyVPN::restoreActiveService(); }
Task<bool> MyVpnHomeEngine::prepareKestrixRecovery(std::string serviceId,
                                                   std::function<bool()> isCurrent) {
  return MyVPN::prepareKestrixRecovery(std::move(serviceId), std::move(isCurrent));
}

Task<TunnelStatus> MyVpnHomeEngine::status() { return MyVPN::status(); }

// Leaves the reconnect hold flag and the stop test at their DisconnectArgs defaults; stop() and
// disconnectIf() are the calls that set them.
Task<bool> MyVpnHomeEngine::disconnect(DisconnectSource source) {
  DisconnectArgs args;
  args.source = source;
  return MyVPN::disconnect(std::move(args));
}

Task<ConnectResult> MyVpnHomeEngine::connect(ActiveServicePtr service, VPNProtocolType protocol) {
  // Goes through the replaceable slot, so a function assigned there serves this connect.
  // connectOwned does not use the slot.
  const auto task = connectService()(std::move(service), protocol);
  return task;
}

Task<TunnelStatus> MyVpnHomeEngine::readStatus(bool preserveUnknown, TunnelTest isCurrent) {
  // Passes on both arguments that the default ignores: the caller's test and whether an unknown
  // state is kept.
  StatusArgs args;
  args.isCurrent = std::move(isCurrent);
  args.preserveUnknown = preserveUnknown;
  return MyVPN::status(std::move(args));
}

Task<bool> MyVpnHomeEngine::stop(DisconnectSource source, bool keepReconnectHold) {
  DisconnectArgs args;
  args.source = source;
  args.keepReconnectHold = keepReconnectHold;
  return MyVPN::disconnect(std::move(args));
}

HomeApplyAttemptPtr MyVpnHomeEngine::beginOwnedConfigurationApply(TunnelTest isCurrent) {
  return std::make_shared<EngineApplyAttempt>(
      MyVPN::beginOwnedConfigurationApply(std::move(isCurrent)));
}

Task<ConnectResult> MyVpnHomeEngine::connectOwned(ActiveServicePtr service,
                                                  VPNProtocolType protocol, bool userInitiated,
                                                  HomeApplyAttemptPtr attempt) {
  ConnectArgs args;
  args.protocol = protocol;
  args.userInitiated = userInitiated;
  if (attempt) args.configurationApply = attempt->engineAttempt();
  return ownedConnect(std::move(service), std::move(args));
}

ConditionalStop MyVpnHomeEngine::captureCurrentConditionalStop(TunnelTest condition,
                                                               std::string serviceId,
                                                               DisconnectSource source) {
  return MyVPN::captureCurrentConditionalStop(std::move(condition), std::move(serviceId), source);
}

Task<HomeSwitchHoldPtr> MyVpnHomeEngine::holdForSwitch(ActiveService service,
                                                       VPNProtocolType protocol) {
  return engineHold(std::move(service), protocol);
}

Task<void> MyVpnHomeEngine::switchToService(ServiceSwitchArgs args) {
  return MyVPN::switchToService(std::move(args));
}

Task<bool> MyVpnHomeEngine::waitUntilDisconnected(Duration limit, TunnelTest isCurrent) {
  return MyVPN::waitUntilDisconnected(limit, std::move(isCurrent));
}

// Shares the intent counter's scale with lastStopRevision(), so the two can be compared.
int64_t MyVpnHomeEngine::connectGeneration() const { return MyVPN::state()._intentRevision; }

int MyVpnHomeEngine::configurationApplyCount() const {
  return MyVPN::state().configurationApplyLeases;
}

std::optional<std::string> MyVpnHomeEngine::activeServiceId() const {
  return MyVPN::state().activeServiceId;
}

std::optional<ConnectResult> MyVpnHomeEngine::lastConnectResult() const {
  return MyVPN::state().lastConnectResult;
}

std::optional<VPNProtocolType> MyVpnHomeEngine::selectedProtocol() const {
  return MyVPN::state()._selectedProtocol;
}

bool MyVpnHomeEngine::splitTunnelActive() const { return MyVPN::state().splitTunnelActive; }

// Returns the slot itself, not a copy: assigning to the result installs the hook for the whole
// controller, and whatever it captures must live as long as it stays installed.
std::function<ActiveServicePtr()>& MyVpnHomeEngine::selectionHook() {
  return MyVPN::state().homeSelectionHook;
}

MyVpnHomeEngine::Connect& MyVpnHomeEngine::connectService() {
  // Created on the first call and shared by all instances, so assigning through the returned
  // reference changes connect() for each MyVpnHomeEngine until it is assigned again.
  static Connect connect = connectThroughEngine;
  return connect;
}

}  // namespace quelvo

// Stopping a tunnel under ownership: a stop takes a new intent generation before the caller's
// next statement, checks after every wait that nothing newer took over, and only a stop that saw
// the tunnel down forgets the active service and reports the disconnect.
#include "foundation/log.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/prefs/prefs.h"

namespace quelvo {

namespace {

using T = VPNProtocolType;

std::string myVpnStopFlag(bool value) { return value ? "true" : "false"; }

Task<bool> runMutation(std::function<bool()> mayMutate, std::function<Task<void>()> mutation) {
  if (!mayMutate()) co_return false;
  Task<void> running = mutation();
  co_await running;
  co_return mayMutate();
}

Task<void> writeActive(std::function<bool()> current, std::optional<std::string> serviceId,
                       std::optional<T> protocol) {
  Prefs* prefs = co_await Prefs::instance();
  if (!prefs) co_return;
  if (!serviceId) {
    co_await prefs->remove(kActiveServiceIdKey);
    if (current()) co_await prefs->remove(kActiveProtocolKey);
    co_return;
  }
  co_await prefs->setString(kActiveServiceIdKey, *serviceId);
  if (current() && protocol) {
    co_await prefs->setString(kActiveProtocolKey, std::string(memberName(*protocol)));
  }
}

// Every daemon type reports the one tunnel, so any engine the daemon runs can send "disconnect".
VpnEnginePtr engineForStop(const MyVpnState& s, const VpnEnginePtr& given) {
  if (given) return given;
  if (s._activeEngine) return s._activeEngine;
  if (auto engine = VPNProtocolFactory::createByType(s._selectedProtocol)) return engine;
  for (T type : MyVPN::_statusProbeOrder()) {
    if (auto engine = VPNProtocolFactory::createByType(type)) return engine;
  }
  return nullptr;
}

}  // namespace

struct MyVPN::StopContext {
  std::shared_ptr<MyVpnState> self;
  DisconnectSource source = DisconnectSource::app;
  int64_t stopRevision = 0;
  int64_t accountRevision = 0;
  TunnelTest beforeNativeStop;
  VpnEnginePtr engine;
  std::optional<PhysicalStop> physicalStop;
  AccountRequestScope scope;
  TunnelTest ownsCompletion;
  TunnelTest ownsSession;

  bool ownsStopCompletion() const {
    return self == MyVPN::_instance() && self->_intentRevision == stopRevision &&
           MyAPI::accountRevision().value() == accountRevision && tunnelTestHolds(ownsCompletion);
  }
  bool isCurrent() const { return ownsStopCompletion() && tunnelTestHolds(ownsSession); }
  bool mayMutate() const { return isCurrent() && tunnelTestHolds(beforeNativeStop); }
};

Task<bool> MyVPN::disconnect(DisconnectArgs args) {
  if (args.beforeNativeStop && !tunnelTestHolds(args.beforeNativeStop)) return readyTask(false);
  BeginDisconnectArgs begin;
  begin.beforeNativeStop = std::move(args.beforeNativeStop);
  // Releasing the reconnect holds needs a live native hold, which this desktop never arms.
  return _beginDisconnect(args.source, std::move(begin));
}

Task<bool> MyVPN::_beginDisconnect(DisconnectSource source, BeginDisconnectArgs args) {
  const auto self = _instance();
  VpnEnginePtr engine = args.capturedHandler ? args.capturedHandler : self->_activeEngine;
  // No physical split-routing intent and no physical stop exist on this desktop.
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  std::optional<PhysicalStop> physical = args.capturedPhysicalStop;
  const int64_t revision = ++self->_intentRevision;
  self->_lastStopRevision = revision;
  if (source == DisconnectSource::user || source == DisconnectSource::oskel ||
      source == DisconnectSource::cli) {
    try {
      spawn(myVpnNeighbours().forgetDesiredState("disconnect_" +
                                                 std::string(disconnect_source::wire(source))),
            "forget desired tunnel");
    } catch (const std::exception& e) {
      trace(std::string("disconnect: desired tunnel not forgotten: ") + e.what());
    }
  }
  auto context = std::make_shared<StopContext>(
      StopContext{self, source, revision, MyAPI::accountRevision().value(),
                  std::move(args.beforeNativeStop), std::move(engine), std::move(physical),
                  std::move(scope), std::move(args.ownsCompletion), std::move(args.ownsSession)});
  Task<bool> run = _disconnectOwned(context);
  const uint64_t id = ++self->lastStopTracker;
  Completer<void> ended;
  self->_nativeStops.emplace(id, ended.future());
  std::weak_ptr<MyVpnState> weak = self;
  run.onDone([weak, id, ended] {
    if (auto s = weak.lock()) s->_nativeStops.erase(id);
    ended.complete();
  });
  return run;
}

Task<bool> MyVPN::_disconnectOwned(std::shared_ptr<StopContext> c) {
  const auto self = c->self;
  const VpnEnginePtr engine = engineForStop(*self, c->engine);
  if (!engine) co_return false;
  const std::optional<std::string> serviceId = self->activeServiceId;
  const bool split = self->splitTunnelActive;
  const std::string protocol(wireName(self->_selectedProtocol));
  const MonoTime started = scheduler().now();
  const std::string typeName(memberName(engine->type()));

  // This desktop has no switch to prepare: the step succeeds at once.
  auto prepareSwitch = std::make_shared<bool>(false);
  auto mayMutate = [c] { return c->mayMutate(); };
  try {
    Task<bool> mutating = _mutatePreferences(mayMutate, [c, prepareSwitch]() -> Task<void> {
      *prepareSwitch = true;
      if (!c->mayMutate()) return readyTask();
      c->self->onDemandArmed = false;
      return _writeOnDemandService(std::nullopt);
    });
    co_await mutating;
  } catch (const std::exception& e) {
    trace(std::string("disconnect: preferences: ") + e.what());
  }
  trace("disconnect: " + typeName + " prepareSwitch=" + myVpnStopFlag(*prepareSwitch) + " in " +
        _ms(started));
  if (!c->mayMutate()) co_return false;

  Task<bool> stopping = stopProtocolHandler(engine, c->source);
  const bool verdict = co_await stopping;
  if (!c->isCurrent()) co_return false;
  trace("disconnect: " + typeName + " engine stop=" + myVpnStopFlag(verdict) + " in " +
        _ms(started));

  auto isCurrent = [c]() -> std::optional<bool> { return c->isCurrent(); };
  bool stoppedSoFar = verdict;
  if (!verdict && *prepareSwitch) {
    StatusArgs args;
    args.isCurrent = isCurrent;
    args.preserveUnknown = true;
    Task<TunnelStatus> reading = status(std::move(args));
    stoppedSoFar = (co_await reading) == TunnelStatus::disconnected;
  }
  Task<TunnelStatus> owned = _ownedDisconnectStatus(engine);
  const TunnelStatus engineStatus = co_await owned;
  if (!c->isCurrent()) co_return false;

  bool stopped = stoppedSoFar;
  if (!(stoppedSoFar && engineStatus == TunnelStatus::disconnected)) {
    Task<bool> waiting = waitUntilDisconnected(kStopConfirmLimit, isCurrent, engine);
    stopped = co_await waiting;
    if (!c->isCurrent()) co_return false;
  }
  trace("disconnect: done stopped=" + myVpnStopFlag(stopped) + " in " + _ms(started));

  if (stopped) {
    // Only a stop the daemon itself accepted satisfies a required owned stop.
    if (self->_ownedStopRequired && self->_ownedStopRequired->scope.isCurrentNativeSession() &&
        !verdict)
      co_return false;
    _confirmedNativeStop(engine, c->scope);
    MyAPI::dropPooledConnections();
    self->activeServiceId.reset();
    self->splitTunnelActive = false;
    Task<void> forgetting = _rememberActive(std::nullopt, std::nullopt);
    co_await forgetting;
    if (!c->ownsStopCompletion() || self->activeServiceId) co_return false;
    try {
      myVpnNeighbours().autofixRecordDisconnected(serviceId);
      spawn(myVpnNeighbours().disconnected(protocol, serviceId, c->source, split),
            "disconnected event");
    } catch (const std::exception& e) {
      trace(std::string("disconnect: report failed: ") + e.what());
    }
  }
  self->connectionRevision.setValue(self->connectionRevision.value() + 1);
  co_return stopped;
}

Task<bool> MyVPN::stopProtocolHandler(VpnEnginePtr engine, DisconnectSource source) {
  return engine->disconnect(std::string(disconnect_source::daemonWire(source)));
}

ConditionalStop MyVPN::captureConditionalStop(VpnEnginePtr engine, TunnelTest condition,
                                              std::string serviceId, DisconnectSource source) {
  const TunnelOwnership owner = TunnelOwnership::capture();
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  auto fired = std::make_shared<bool>(false);
  TunnelTest ownsCompletion = [owner, scope, engine]() -> std::optional<bool> {
    return owner.accountCurrent() && scope.isCurrentNativeSession() &&
           owner.instance->_activeEngine == engine;
  };
  TunnelTest ownsSession = [owner, ownsCompletion, serviceId]() -> std::optional<bool> {
    return tunnelTestAnswersTrue(ownsCompletion) && !serviceId.empty() &&
           owner.instance->activeServiceId == serviceId;
  };
  return [owner, fired, engine, condition, ownsCompletion, ownsSession, source]() -> Task<bool> {
    const auto& s = *owner.instance;
    if (*fired || !s._nativeStops.empty() || s._intentRevision != owner.intentRevision ||
        !tunnelTestAnswersTrue(ownsSession) || !condition || !tunnelTestAnswersTrue(condition))
      return readyTask(false);
    *fired = true;
    BeginDisconnectArgs args;
    args.beforeNativeStop = condition;
    args.capturedHandler = engine;
    args.ownsCompletion = ownsCompletion;
    args.ownsSession = ownsSession;
    return _beginDisconnect(source, std::move(args));
  };
}

ConditionalStop MyVPN::captureCurrentConditionalStop(TunnelTest condition, std::string serviceId,
                                                     DisconnectSource source) {
  if (!state()._activeEngine) return [] { return readyTask(false); };
  return captureConditionalStop(state()._activeEngine, std::move(condition), std::move(serviceId),
                                source);
}

Task<void> MyVPN::_rememberActive(std::optional<std::string> serviceId, std::optional<T> protocol) {
  const TunnelOwnership owner = TunnelOwnership::capture();
  if (!serviceId) owner.instance->_pendingConnectedServiceId.reset();
  std::function<bool()> current = [owner] { return owner.revisionsCurrent(); };
  try {
    Task<bool> mutating = _mutatePreferences(current, [current, serviceId, protocol] {
      return writeActive(current, serviceId, protocol);
    });
    co_await mutating;
  } catch (const std::exception& e) {
    trace(std::string("remember active: ") + e.what());
  }
}

Task<bool> MyVPN::_mutatePreferences(std::function<bool()> mayMutate,
                                     std::function<Task<void>()> mutation) {
  // Re-checked when the turn comes: an owner superseded while queued changes nothing.
  return state()._preferenceTail.run<bool>(
      [mayMutate, mutation] { return runMutation(mayMutate, mutation); });
}

Task<void> MyVPN::_writeOnDemandService(std::optional<std::string> serviceId) {
  // Older versions may have left the key; nothing on this desktop writes it.
  if (serviceId) co_return;
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (prefs && prefs->containsKey(kOnDemandServiceIdKey)) {
      co_await prefs->remove(kOnDemandServiceIdKey);
    }
  } catch (const std::exception& e) {
    trace(std::string("on-demand service: ") + e.what());
  }
}

std::string MyVPN::_ms(MonoTime start) {
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - start);
  return std::to_string(elapsed.count()) + "ms";
}

}  // namespace quelvo

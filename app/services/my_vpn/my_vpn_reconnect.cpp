// Reconnecting an active tunnel onto new settings: one configuration-apply attempt (the caller's
// or its own) finds a connectable record first, only then stops the old tunnel behind the app
// gate and connects again, each phase a bounded number of times. The run owns the intent
// generations its own stop and connects take; anything else that moves them supersedes it. The
// gate, the lease and an own attempt are let go on every way out, errors included: a gate left
// open would stall the client's other requests for up to 150 s.
#include <exception>

#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"
#include "utils/active_service_lookup.h"

namespace quelvo {

namespace {

using T = VPNProtocolType;
using ServicesResult = DataOrFailure<ActiveServiceList>;
using ServiceResult = DataOrFailure<ActiveService>;

struct ReconnectRun {
  std::shared_ptr<MyVpnState> self;
  std::string serviceId;
  ReconnectArgs args;
  int64_t expected = 0;
  ApplyAttemptPtr attempt;
  bool ownAttempt = false;
  int64_t accountRevision = 0;
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  bool hadToken = false;
  VpnEnginePtr oldEngine;
  std::string targetId;
  std::optional<T> protocol;
  std::optional<int64_t> appGate;
  VPNConfigurationApplyAttempt::Release lease;

  // Whether the run still owns what it acts on; read by the stop and the calls it hands this to.
  bool current() const {
    return self == MyVPN::_instance() && self->_intentRevision == expected &&
           MyAPI::accountRevision().value() == accountRevision &&
           MyVPN::_credentialsCurrent(scope, hadToken) && attempt->isCurrent();
  }
  // The run's own checks: a failed one tells the caller.
  bool isCurrent() const {
    if (current()) return true;
    if (args.onSuperseded) {
      try {
        args.onSuperseded();
      } catch (const std::exception& e) {
        MyVPN::trace(std::string("reconnect: superseded callback failed: ") + e.what());
      }
    }
    return false;
  }
  bool ownsActiveService() const {
    return self->activeServiceId == serviceId ||
           (args.wasActiveBeforeSave && !self->activeServiceId);
  }
  // Runs the action inside the gate's zone, so that the run's own requests pass its hold.
  template <class Action>
  auto own(Action&& action) const {
    return ReconnectHold::bypass(std::forward<Action>(action), appGate);
  }
};

using RunPtr = std::shared_ptr<ReconnectRun>;

std::function<bool()> quietTest(const RunPtr& run) {
  return [run] { return run->current(); };
}

// The clean-up of every way out.
struct ReconnectCleanup {
  RunPtr run;
  explicit ReconnectCleanup(RunPtr r) : run(std::move(r)) {}
  ReconnectCleanup(const ReconnectCleanup&) = delete;
  ReconnectCleanup& operator=(const ReconnectCleanup&) = delete;
  ~ReconnectCleanup() {
    try {
      if (run->appGate) ReconnectHold::closeAppGate(*run->appGate);
      run->appGate.reset();
      if (run->lease) run->lease();
      if (run->ownAttempt) run->attempt->finish();
    } catch (const std::exception& e) {
      MyVPN::trace(std::string("reconnect: clean-up failed: ") + e.what());
    }
  }
};

bool connectable(const ActiveService& s) {
  return !s.operation && !s.provisioning && VPNProtocolFactory::hasAnyConfiguredProtocol(s);
}

Task<ServicesResult> fetchServices(RunPtr run) {
  if (run->args.getActiveServices) {
    Task<std::optional<ServicesResult>> given =
        run->own([&] { return run->args.getActiveServices(); });
    std::optional<ServicesResult> answer = co_await given;
    if (answer) co_return std::move(*answer);
  }
  ActiveServicesArgs fetch;
  fetch.accountScope = run->scope;
  fetch.isCurrent = quietTest(run);
  Task<ServicesResult> fetching =
      run->own([&] { return ActiveServicesApi::getActiveServices(fetch); });
  co_return co_await fetching;
}

Task<ServiceResult> myVpnReconnectLoadConfiguration(RunPtr run, ActiveService service, T protocol) {
  if (run->args.loadConfiguration) {
    Task<std::optional<ServiceResult>> given = run->args.loadConfiguration(service, protocol);
    std::optional<ServiceResult> answer = co_await given;
    if (answer) co_return std::move(*answer);
  }
  LoadConfigurationArgs load;
  load.accountScope = run->scope;
  load.isCurrent = quietTest(run);
  Task<ServiceResult> loading =
      MyVPN::loadServiceConfiguration(std::move(service), protocol, std::move(load));
  co_return co_await loading;
}

std::optional<T> protocolFor(const ReconnectRun& run, const ActiveService& service) {
  if (service.splitTunneling) return T::quelvoKestrix;
  if (run.args.resolveProtocol) {
    if (auto chosen = run.args.resolveProtocol(service)) return chosen;
  }
  return VPNProtocolFactory::resolvePreferredProtocol(service, run.self->_selectedProtocol);
}

Task<bool> stopOriginal(RunPtr run, bool holdTraffic) {
  const auto& s = *run->self;
  auto engineStill = [run] { return run->oldEngine && run->self->_activeEngine == run->oldEngine; };
  if (!run->isCurrent() || !engineStill()) co_return false;
  // No native hold is ever granted here: the app gate holds the other requests.
  if (holdTraffic && !run->appGate) run->appGate = ReconnectHold::openAppGate();
  if (!run->isCurrent() || !engineStill()) co_return false;

  // The stop takes the next generation at once and reads its owner's tests before its first
  // wait, so the run takes that generation over first.
  const int64_t before = run->expected;
  run->attempt->_adoptOwnIntent(before, before + 1);
  run->expected = before + 1;
  BeginDisconnectArgs stop;
  stop.capturedHandler = run->oldEngine;
  TunnelTest owns = [run, engineStill]() -> std::optional<bool> {
    return run->current() && engineStill();
  };
  stop.ownsSession = owns;
  stop.ownsCompletion = owns;
  stop.beforeNativeStop = [run]() -> std::optional<bool> { return run->current(); };
  Task<bool> stopping = MyVPN::_beginDisconnect(DisconnectSource::app, std::move(stop));
  if (s._intentRevision != before + 1) co_return false;
  const bool stopped = co_await stopping;
  co_return stopped && run->isCurrent();
}

Task<bool> reconnectRun(RunPtr run) {
  ReconnectCleanup cleanup(run);
  auto& s = *run->self;
  const auto& args = run->args;
  if (!run->isCurrent()) co_return false;
  run->lease = run->attempt->_lease();

  Task<void> invalidating = KestrixProfileCache::invalidate(run->serviceId, quietTest(run));
  co_await invalidating;
  if (!run->isCurrent()) co_return false;
  if (run->targetId != run->serviceId) {
    Task<void> invalidatingTarget = KestrixProfileCache::invalidate(run->targetId, quietTest(run));
    co_await invalidatingTarget;
    if (!run->isCurrent()) co_return false;
  }
  if (s.splitTunnelActive || !run->ownsActiveService()) co_return false;

  StatusArgs reading;
  reading.preserveUnknown = true;
  reading.isCurrent = [run]() -> std::optional<bool> { return run->current(); };
  Task<TunnelStatus> statusing = MyVPN::status(std::move(reading));
  const TunnelStatus status = co_await statusing;
  if (!run->isCurrent()) co_return false;
  const bool live = status == TunnelStatus::connected || status == TunnelStatus::connecting ||
                    status == TunnelStatus::disconnecting;
  if (!live && !args.wasActiveBeforeSave) co_return false;

  std::optional<ActiveService> target;
  for (int attempt = 1; attempt <= args.maxAttempts; ++attempt) {
    if (!run->isCurrent()) co_return false;
    Task<ServicesResult> fetching = fetchServices(run);
    const ServicesResult fetched = co_await fetching;
    if (!run->isCurrent()) co_return false;
    if (fetched.isSuccess() && fetched.value()) {
      const ActiveServicePtr listed = serviceWithId(*fetched.value(), run->targetId);
      if (!listed) {
        if (run->targetId == run->serviceId && run->current()) {
          Task<bool> stopping = stopOriginal(run, false);
          co_await stopping;
        }
        co_return false;
      }
      const std::optional<T> protocol =
          connectable(*listed) ? protocolFor(*run, *listed) : std::nullopt;
      if (protocol) {
        run->protocol = protocol;
        Task<ServiceResult> loading = myVpnReconnectLoadConfiguration(run, *listed, *protocol);
        const ServiceResult loaded = co_await loading;
        if (!run->isCurrent()) co_return false;
        if (loaded.isSuccess() && loaded.value() && !loaded.value()->configurationSummary &&
            MyVPN::canConnect(*loaded.value(), run->protocol)) {
          target = *loaded.value();
          break;
        }
      }
    }
    if (attempt < args.maxAttempts) co_await sleep(args.retryDelay);
  }
  if (!target) co_return false;
  if (!run->isCurrent() || !run->ownsActiveService()) co_return false;

  Task<bool> stopping = stopOriginal(run, live);
  const bool stopped = co_await stopping;
  if (!stopped || !run->isCurrent()) co_return false;

  std::optional<ActiveService> record = std::move(target);
  for (int attempt = 1; attempt <= args.maxAttempts; ++attempt) {
    if (record) {
      if (!run->isCurrent()) co_return false;
      ConnectArgs connect;
      connect.protocol = run->protocol;
      connect.kestrixMode = KestrixCanary::connectionModeFor(run->targetId);
      connect.userInitiated = args.userInitiated;
      connect.configurationApply = run->attempt;
      Task<bool> connecting =
          run->own([&] { return MyVPN::connectService(*record, std::move(connect)); });
      // The connect took the next generation before its first wait, and the attempt adopted it.
      run->expected = s._intentRevision;
      const bool connected = co_await connecting;
      if (!run->isCurrent()) co_return false;
      if (connected) co_return true;
    }
    if (attempt == args.maxAttempts) break;
    co_await sleep(args.retryDelay);
    if (!run->isCurrent()) co_return false;
    Task<ServicesResult> fetching = fetchServices(run);
    const ServicesResult fetched = co_await fetching;
    if (!run->isCurrent()) co_return false;
    if (fetched.isSuccess() && fetched.value()) {
      const ActiveServicePtr listed = serviceWithId(*fetched.value(), run->targetId);
      record.reset();
      if (listed && connectable(*listed)) record = *listed;
    }
  }
  // An on-demand rule would bring the tunnel back elsewhere; this desktop has none to restore.
  co_return false;
}

}  // namespace

Task<bool> MyVPN::reconnectIfActive(std::string serviceId, ReconnectArgs args) {
  auto run = std::make_shared<ReconnectRun>();
  run->self = _instance();
  run->serviceId = serviceId;
  run->expected = args.expectedIntentRevision.value_or(run->self->_intentRevision);
  run->ownAttempt = !args.configurationApply;
  run->attempt = args.configurationApply ? args.configurationApply : beginOwnedConfigurationApply();
  run->accountRevision = MyAPI::accountRevision().value();
  run->scope = run->attempt->accountScope;
  run->hadToken = run->attempt->hadCredentials;
  run->oldEngine = run->self->_activeEngine;
  run->targetId = args.replacementServiceId.value_or(serviceId);
  run->args = std::move(args);
  return reconnectRun(std::move(run));
}

}  // namespace quelvo

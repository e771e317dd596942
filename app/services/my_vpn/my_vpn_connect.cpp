// Connecting a service: the protocol resolved, a summary's configuration loaded, the engine built
// and started through the native start queue and the port ladder, success remembered. Every wait
// is followed by an ownership check; an overtaken connect answers false and leaves the state to
// its successor.
#include <algorithm>

#include "services/my_api/my_api.h"
#include "services/my_api/trial_analytics_owner.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/my_vpn/vpn_configuration_apply_attempt.h"
#include "services/split_routing/app_routes.h"

namespace quelvo {

namespace {

using R = ConnectResultReason;
using T = VPNProtocolType;

// What one connect captured and what it has done so far.
struct ConnectRun {
  // Pins the state this connect began with. If `_instance()` later returns another one,
  // `isCurrent()` turns false.
  std::shared_ptr<MyVpnState> self;
  AccountRequestScope scope;
  bool hadCredentials = false;
  std::optional<std::string> owner;
  VpnEnginePtr previousEngine;
  std::optional<std::string> previousServiceId;
  std::shared_ptr<void> watchTargetSeen;
  // The value of the shared counter after this connect raised it. A later raise makes this run
  // stale.
  int64_t intentRevision = 0;
  int64_t accountRevision = 0;
  ApplyAttemptPtr attempt;
  // Set when `startStep` is entered. `tryBegan` follows later, when the port ladder calls back, so
  // a start can have begun without a try.
  bool startBegan = false;
  bool tryBegan = false;
  // The engine this run expects in `_activeEngine`: the previous one until `startStep` installs
  // its own.
  VpnEnginePtr expectedEngine;
  // The premium policy-recovery capture of a user's connect; empty when none was taken.
  std::function<bool()> premiumCaptureCurrent;

  // Asked after each wait, as the account, the credentials, the intent or the attempt may have
  // changed meanwhile. One difference is enough to make the run stale.
  bool isCurrent() const {
    return self == MyVPN::_instance() && self->_intentRevision == intentRevision &&
           MyAPI::accountRevision().value() == accountRevision &&
           MyVPN::_credentialsCurrent(scope, hadCredentials) && (!attempt || attempt->isCurrent());
  }
};

// The returned test owns the run. Storing it inside the run would form a cycle that keeps both
// alive, so the policy capture uses a weak pointer instead.
std::function<bool()> currentTest(const std::shared_ptr<ConnectRun>& run) {
  return [run] { return run->isCurrent(); };
}

// Runs on every way out after the set-up, errors included.
struct ClosingStep {
  explicit ClosingStep(std::shared_ptr<ConnectRun> r) : run(std::move(r)) {}
  std::shared_ptr<ConnectRun> run;
  ClosingStep(const ClosingStep&) = delete;
  ClosingStep& operator=(const ClosingStep&) = delete;
  // The destructor catches exceptions because one that left it during unwinding would end the
  // process.
  ~ClosingStep() {
    try {
      if (run->attempt) run->attempt->connectPending = false;
      const auto& s = *run->self;
      // A connect that changed nothing leaves the previous company tunnel watched under its
      // own intent revision.
      if (!run->startBegan && run->isCurrent() && run->previousServiceId &&
          s.activeServiceId == run->previousServiceId && run->previousEngine &&
          s._activeEngine == run->previousEngine && run->watchTargetSeen) {
        // Reached when the service, the engine and the intent are all still those of before. The
        // watch was tied to an older revision, so it is armed again under this run's.
        myVpnConnectNeighbours().rearmCorporateWatch(run->watchTargetSeen, run->accountRevision,
                                                     *run->previousServiceId, run->intentRevision,
                                                     run->previousEngine);
      }
    } catch (const std::exception& e) {
      MyVPN::trace(std::string("connectService: closing step failed: ") + e.what());
    }
  }
};

// Stores a failure that happened before an engine was built, so no start reports it. Without a
// requested protocol the currently selected one is recorded. Callers check `isCurrent()` first, as
// this overwrites the shared last-attempt fields.
void recordEarlyFailure(const ConnectRun& run, const ConnectResult& result,
                        const std::string& serviceId, std::optional<T> protocol,
                        bool userInitiated) {
  auto& s = *run.self;
  const T used = protocol.value_or(s._selectedProtocol);
  s.lastConnectResult = result;
  s._lastAttemptFailureCode = myVpnConnectNeighbours().oskelLocalFailureCode(result.message());
  s._lastAttemptServiceId = serviceId;
  s._lastAttemptProtocol = used;
  s._lastAttemptAccountRevision = run.accountRevision;
  s._lastAttemptAt = scheduler().wallNow();
  s._lastAttemptResult = result;
  s._lastAttemptScope = run.scope;
  s._lastAttemptIntentRevision = run.intentRevision;
  if (userInitiated) {
    myVpnConnectNeighbours().autofixRecordConnect(std::string(wireName(used)), result, serviceId);
  }
}

Task<FreeAllocation> allocateFree(std::function<bool()> isCurrent) {
  return myVpnConnectNeighbours().allocateSavedDetailed(std::move(isCurrent));
}

// The body that the native start queue runs. It installs the engine, gives the attempt its stop
// hook, clears the on-demand rule and then hands over to the port ladder.
Task<ConnectResult> startStep(std::shared_ptr<ConnectRun> run, VpnEnginePtr engine,
                              std::string text, T resolved, std::string serviceId) {
  run->startBegan = true;
  // A lost premium capture ends the start before `_activeEngine` is replaced. `startBegan` is
  // already set, so the closing step will not re-arm the old watch.
  if (run->premiumCaptureCurrent && !run->premiumCaptureCurrent()) {
    co_return ConnectResult::superseded();
  }
  auto& s = *run->self;
  // Both assignments happen without a wait between them, so the premium capture's engine
  // comparison still holds after the switch.
  s._activeEngine = engine;
  run->expectedEngine = engine;
  // An existing hook is kept. The new one is tied to this engine and revision, and has to be in
  // place before the first wait so that the attempt can be stopped during it.
  if (run->attempt && !run->attempt->stopHook) {
    run->attempt->stopHook = MyVPN::_captureConfigurationAttemptStop(
        run->attempt, run->accountRevision, engine, run->intentRevision, run->previousServiceId,
        serviceId);
  }
  s._selectedProtocol = resolved;
  s.splitTunnelActive = false;
  const MonoTime began = scheduler().now();
  // Both ways of clearing the kill switch's on-demand rule are the same on this platform.
  Task<bool> clearing = MyVPN::_mutatePreferences(
      currentTest(run), [] { return KillSwitchSettings::clearOnDemand(); });
  co_await clearing;
  // Clearing the preference is a wait, so a newer connect may own the state by now; going on would
  // start a tunnel nobody asked for any more.
  if (!run->isCurrent()) co_return ConnectResult::superseded();
  MyVPN::trace("connectService: " + std::string(memberName(resolved)) + " for " + serviceId +
               ", on-demand cleared elsewhere in " + MyVPN::_ms(began));
  Task<ConnectResult> ladder = MyVPN::_connectWithPortLadder(
      run->scope, run->owner, std::move(text), engine, currentTest(run),
      [run] { run->tryBegan = true; }, resolved, serviceId);
  co_return co_await ladder;
}

// An allocation whose reason is "busy" gives "free_error:busy"; one without a reason gives
// "free_unavailable".
std::string freeErrorMessage(const FreeAllocation& allocation) {
  if (!allocation.errorReason) return "free_unavailable";
  return "free_error:" + *allocation.errorReason;
}

}  // namespace

// Order matters here: capture the old state, claim a new intent, renew a free session, pass the
// company gate, resolve the protocol and profile, then start. The shared engine is replaced late,
// inside `startStep`, so a failure before that leaves the previous one in `_activeEngine`.
Task<bool> MyVPN::connectService(ActiveService service, ConnectArgs args) {
  auto run = std::make_shared<ConnectRun>(ConnectRun{
      _instance(),
      args.configurationApply ? args.configurationApply->accountScope
                              : MyAPI::captureAccountRequestScope(),
  });
  // An attempt brings its own scope, credentials flag and owner, so the connect is judged against
  // the account that opened the attempt rather than the one signed in now.
  ApplyAttemptPtr attempt = args.configurationApply;
  run->hadCredentials = attempt ? attempt->hadCredentials : MyAPI::_accessToken().has_value();
  run->owner = attempt ? attempt->analyticsOwner : trialAnalyticsOwner();
  // Tested before the revision is raised, so a stale attempt does not overtake a connect that is
  // under way.
  if (attempt && !attempt->isCurrent()) co_return false;

  auto& s = *run->self;
  // These copies are taken before anything is changed; the closing step and the stop hook compare
  // the shared state with them later.
  run->previousEngine = s._activeEngine;
  run->previousServiceId = s.activeServiceId;
  run->watchTargetSeen = s._corporateWatchTarget;
  // Raising the counter overtakes earlier connects. From 7 it goes to 8: a run holding 7 now fails
  // `isCurrent()`, and the attempt is told to move from 7 to 8 so that its own connect does not
  // overtake it.
  run->intentRevision = ++s._intentRevision;
  if (attempt) attempt->_adoptOwnIntent(run->intentRevision - 1, run->intentRevision);
  run->attempt = attempt;
  run->accountRevision = MyAPI::accountRevision().value();
  run->expectedEngine = run->previousEngine;
  const auto isCurrent = currentTest(run);
  std::optional<T> protocol = args.protocol;

  bool prepared = args.freeAllocationPrepared;
  // A free service is renewed first when the user asked, when it is only the saved placeholder id,
  // when it must enroll or when its lease has run out. A caller that already allocated one skips
  // this.
  if (service.isFree() && !prepared &&
      (args.userInitiated || service.id == "free:saved" || service.enrollmentRequired() ||
       isFreeServiceLeaseExpired(service))) {
    std::optional<FreeAllocation> allocation;
    bool failed = false;
    try {
      Task<FreeAllocation> allocating = allocateFree(isCurrent);
      allocation = co_await allocating;
    } catch (const std::exception& e) {
      trace(std::string("connectService: free allocation failed: ") + e.what());
      failed = true;
    }
    if (failed) {
      if (run->isCurrent()) {
        recordEarlyFailure(*run,
                           ConnectResult(R::invalidConfig, "FREE access could not be renewed"),
                           service.id, protocol, args.userInitiated);
      }
      co_return false;
    }
    // An overtaken run returns without recording anything; a current one stores the reason it got
    // no service.
    if (!run->isCurrent() || !allocation->service) {
      if (run->isCurrent()) {
        recordEarlyFailure(*run, ConnectResult(R::invalidConfig, freeErrorMessage(*allocation)),
                           service.id, protocol, args.userInitiated);
      }
      co_return false;
    }
    service = *allocation->service;
    // Also rules out the second allocation after a failed start further down.
    prepared = true;
  }
  auto& neighbours = myVpnConnectNeighbours();
  if (args.userInitiated && run->scope.isCurrent()) {
    // The run keeps the capture, so the capture holds the run only weakly (else neither goes).
    const std::weak_ptr<ConnectRun> weak = run;
    run->premiumCaptureCurrent = neighbours.capturePolicyRecovery(service.id, [weak] {
      const auto r = weak.lock();
      return r && r->isCurrent() && r->self->activeServiceId == r->previousServiceId &&
             r->self->_activeEngine == r->expectedEngine;
    });
  }

  // Built after the captures and before the gate, so each return from here on passes through its
  // destructor.
  ClosingStep closing(run);

  bool companyGatePassed = false;
  int64_t policyVersion = 0;
  // A passed gate replaces the requested protocol, and its policy version is kept for the watch
  // armed after success.
  if (corporateConnectUsesKestrix(service, s._selectedProtocol, protocol)) {
    Task<CompanyGateVerdict> gating =
        neighbours.companyPolicyGate(service, run->accountRevision, run->intentRevision, isCurrent);
    const CompanyGateVerdict verdict = co_await gating;
    if (!verdict.passed) {
      if (verdict.result && run->isCurrent()) s.lastConnectResult = verdict.result;
      co_return false;
    }
    companyGatePassed = true;
    policyVersion = verdict.policyVersion;
    protocol = T::quelvoKestrix;
  }

  KestrixCanary::setConnectionMode(service.id, args.kestrixMode);
  const std::optional<T> resolved = protocolForService(service, protocol);
  if (!resolved) co_return false;

  const auto configured = VPNProtocolFactory::configuredProtocolsForService(service);
  // Such a service needs no configuration load: a fixed profile text stands in for it below. This
  // takes both a resolved `quelvoKestrix` and its presence in the configured list.
  const bool summaryOnlyPremium =
      service.configurationSummary && *resolved == T::quelvoKestrix &&
      std::find(configured.begin(), configured.end(), T::quelvoKestrix) != configured.end();
  if (service.configurationSummary && !summaryOnlyPremium) {
    LoadConfigurationArgs load;
    load.accountScope = run->scope;
    load.isCurrent = isCurrent;
    Task<DataOrFailure<ActiveService>> loading =
        loadServiceConfiguration(service, *resolved, std::move(load));
    const DataOrFailure<ActiveService> loaded = co_await loading;
    if (!run->isCurrent()) {
      s.lastConnectResult = ConnectResult::superseded();
      co_return false;
    }
    if (!loaded.isSuccess() || !loaded.value()) {
      s.lastConnectResult =
          ConnectResult(R::unknown, loaded.message() ? loaded.message()->describe()
                                                     : "Configuration unavailable");
      co_return false;
    }
    service = *loaded.value();
  }

  std::optional<std::string> text =
      summaryOnlyPremium ? std::optional<std::string>(kSummaryOnlyKestrixProfile)
                         : VPNProtocolFactory::getConfigForService(service, *resolved);
  if (!text || text->empty()) {
    s.lastConnectResult =
        ConnectResult(R::invalidConfig, "Selected protocol configuration is unavailable");
    co_return false;
  }

  const VpnEnginePtr engine = VPNProtocolFactory::createByType(*resolved);
  if (!engine) co_return false;
  engine->setServiceId(service.id);
  // Company services get an empty route set, which also replaces routes the engine may hold.
  if (service.isCorporate()) {
    engine->setAppRoutes({});
  } else {
    Task<AppRoutes> routing = appRouteExitsFor(service);
    engine->setAppRoutes(co_await routing);
  }
  // Building the routes may have waited, so ownership is checked before the pending service id is
  // cleared.
  if (!run->isCurrent()) co_return false;

  s._pendingConnectedServiceId.reset();
  // The monotonic time measures the duration for the trace; the wall time goes into the attempt
  // report.
  const MonoTime began = scheduler().now();
  const WallTime startedAt = scheduler().wallNow();
  const std::string serviceId = service.id;
  // The lambda holds its own copies and forwards them by value. `startStep` is a coroutine, so its
  // frame keeps them even if the lambda is gone while it waits.
  std::function<Task<ConnectResult>()> start = [run, engine, text = *text, resolved = *resolved,
                                                serviceId] {
    return startStep(run, engine, text, resolved, serviceId);
  };
  // True once the ladder has begun a try or the attempt's stop hook has run. Currentness is left
  // out, so an overtaken start can still own its completion.
  std::function<bool()> ownsCompletion = [run] {
    return run->tryBegan || (run->attempt && run->attempt->nativeStopped);
  };
  Task<ConnectResult> starting = _runNativeStart(engine, isCurrent, ownsCompletion, start);
  ConnectResult result = co_await starting;
  if (!run->isCurrent()) co_return false;

  // The lease can expire between the allocation and the start. A fresh one is then tried once: the
  // nested call has `freeAllocationPrepared` set, so it cannot come back here.
  if (!result.isSuccess() && service.isFree() && !prepared &&
      _isFreeLeaseEnrollmentExpired(result.message(), result.reason())) {
    std::optional<FreeAllocation> allocation;
    try {
      Task<FreeAllocation> allocating = allocateFree(isCurrent);
      allocation = co_await allocating;
    } catch (const std::exception& e) {
      trace(std::string("connectService: free re-allocation failed: ") + e.what());
    }
    if (!run->isCurrent()) co_return false;
    if (allocation && allocation->service) {
      ConnectArgs again = args;
      // Passes the requested protocol, not the resolved one, so the new service resolves its own.
      again.protocol = protocol;
      again.freeAllocationPrepared = true;
      Task<bool> retried = connectService(*allocation->service, std::move(again));
      co_return co_await retried;
    }
  }

  s.lastConnectResult = result;
  // Reports a failure from the queue that came before `startStep` was entered; success and
  // overtaken runs are left out.
  if (!run->startBegan && result.reason() != R::success && result.reason() != R::superseded) {
    _reportConnectAttempt(run->scope, run->owner, 0, isCurrent, isCurrent, *resolved, result,
                          serviceId, startedAt);
  }
  trace("connectService: " + std::string(memberName(*resolved)) +
        " result=" + (result.isSuccess() ? "started" : "FAILED") + " " +
        result.message().value_or("") + " in " + _ms(began));
  const bool success = result.isSuccess();
  // Set before the review call below, whose ownership test compares this id.
  if (success) s.activeServiceId = serviceId;
  if (result.reason() != R::superseded) {
    const auto self = run->self;
    neighbours.storeReviewAfterConnect(success, [self, serviceId, run] {
      return self->activeServiceId == serviceId && run->isCurrent();
    });
  }
  if (success) {
    // A company service that connected without passing the gate has no policy version to watch, so
    // an existing watch is cancelled instead.
    if (!service.isCorporate() || companyGatePassed) {
      neighbours.watchCorporatePolicy(service, run->accountRevision, policyVersion,
                                      run->intentRevision, engine);
    } else {
      neighbours.cancelCorporateWatch();
      s._corporateWatchTarget.reset();
    }
    s._pendingConnectedServiceId = serviceId;
    neighbours.serverWatchesNoteConnected(service, s.splitTunnelActive);
    Task<void> remembering = _rememberActive(serviceId, *resolved);
    co_await remembering;
    // The reconnect hold's native part does not exist on this desktop: nothing to release.
    const auto self = run->self;
    const int64_t revision = run->intentRevision;
    // The test is asked during the write, so a newer intent can keep this service from being
    // remembered as the desired one.
    Task<void> desired = VpnDesiredState::remember(serviceId, *resolved, [run, self, revision] {
      return std::optional<bool>(run->isCurrent() && self->_intentRevision == revision);
    });
    co_await desired;
  }
  // Raised after a failed result too, so observers see that the connect ended.
  s.connectionRevision.setValue(s.connectionRevision.value() + 1);
  co_return success;
}

// Counts as a user's connect, so a free service is renewed and the policy recovery is captured.
Task<bool> MyVPN::connectServiceHeld(ActiveService service, ApplyAttemptPtr attempt) {
  ConnectArgs args;
  args.userInitiated = true;
  args.configurationApply = std::move(attempt);
  return connectService(std::move(service), std::move(args));
}

ApplyAttemptPtr MyVPN::beginOwnedConfigurationApply(TunnelTest isCurrent) {
  auto attempt = std::make_shared<VPNConfigurationApplyAttempt>(std::move(isCurrent));
  attempt->_lease();
  return attempt;
}

// Full services come back unchanged; a summary is exchanged for its full configuration under the
// caller's scope and ownership test.
Task<DataOrFailure<ActiveService>> MyVPN::loadServiceConfiguration(ActiveService service,
                                                                   VPNProtocolType protocol,
                                                                   LoadConfigurationArgs args) {
  AccountRequestScope scope =
      args.accountScope ? *args.accountScope : MyAPI::captureAccountRequestScope();
  if ((args.isCurrent && !args.isCurrent()) ||
      (args.accountScope && service.configurationSummary && !args.accountScope->isCurrent())) {
    co_return DataOrFailure<ActiveService>::expected(UserText::of("Configuration superseded"),
                                                     "configuration_superseded");
  }
  if (!service.configurationSummary) co_return DataOrFailure<ActiveService>::data(service);
  T load = protocol;
  // Split tunneling decides first: `vlessXhttp` loads as `quelvoKestrix` with it and as `vless`
  // without it.
  if (service.splitTunneling) {
    load = T::quelvoKestrix;
  } else if (protocol == T::vlessXhttp) {
    load = T::vless;
  }
  // The wire name is the fallback. The first service record of the same type replaces it with its
  // own identifier.
  std::string key(wireName(load));
  for (const auto& record : service.protocols) {
    if (VPNProtocolFactory::typeFromServiceProtocol(record) == load) {
      key = record.identifier();
      break;
    }
  }
  Task<DataOrFailure<ActiveService>> loading = myVpnConnectNeighbours().getServiceConfiguration(
      std::move(service), std::move(key), std::move(scope), std::move(args.isCurrent));
  co_return co_await loading;
}

Task<AppRoutes> MyVPN::appRouteExitsFor(ActiveService service) {
  if (service.isCorporate()) co_return AppRoutes{};
  auto shared = std::make_shared<const ActiveService>(std::move(service));
  Task<AppRoutes> routing =
      appRoutesForConnect(std::move(shared), ActiveServicesCacheService::lastKnown());
  co_return co_await routing;
}

// Builds a hook that stops this one start. Account, token owner, engine and services are fixed now
// and compared again when the hook is called.
ApplyStopHook MyVPN::_captureConfigurationAttemptStop(ApplyAttemptPtr attempt,
                                                      int64_t accountRevision, VpnEnginePtr engine,
                                                      int64_t intentRevision,
                                                      std::optional<std::string> previousServiceId,
                                                      std::string serviceId) {
  const auto self = _instance();
  const std::string tokenOwner = MyAPI::_accessTokenOwner(MyAPI::_accessToken());
  // The hook lives in the attempt, so it holds the attempt weakly.
  std::weak_ptr<VPNConfigurationApplyAttempt> weak = attempt;
  auto ownsAdapter = [self, accountRevision, tokenOwner, engine] {
    return MyAPI::accountRevision().value() == accountRevision &&
           MyAPI::_accessTokenOwner(MyAPI::_accessToken()) == tokenOwner &&
           self->_activeEngine == engine;
  };
  auto ownsCaller = [weak] {
    const auto a = weak.lock();
    return a && a->ownsAccount() && _credentialsCurrent(a->accountScope, a->hadCredentials) &&
           tunnelTestHolds(a->creatorIsCurrent);
  };
  // Both ids count, because the active id moves from the previous service to the new one only when
  // the connect succeeds.
  auto ownsService = [self, serviceId, previousServiceId] {
    return self->activeServiceId == serviceId || self->activeServiceId == previousServiceId;
  };
  auto ownsSession = [ownsAdapter, ownsCaller, ownsService] {
    return ownsAdapter() && ownsCaller() && ownsService();
  };
  // Shared by all copies of the hook, so a stop through one copy uses up the others.
  auto used = std::make_shared<bool>(false);
  return [=](DisconnectSource source, std::function<void(int64_t)> onRevision) -> Task<bool> {
    const auto a = weak.lock();
    // Refuses a second use, a lost attempt, a native stop already queued, an empty service id or a
    // changed owner. Nothing has been altered at this point.
    if (*used || !a || !self->_nativeStops.empty() || serviceId.empty() ||
        self->_intentRevision != intentRevision || !a->isCurrent() || !ownsSession()) {
      return readyTask(false);
    }
    *used = true;
    // Set before the disconnect begins. `nativeStopped` also makes `ownsCompletion` in
    // `connectService` true, so the start can finish its own bookkeeping.
    a->cancelled = true;
    a->nativeStopped = true;
    self->_shutdownUnconfirmed = true;
    BeginDisconnectArgs stop;
    stop.capturedHandler = engine;
    stop.ownsSession = [ownsSession] { return std::optional<bool>(ownsSession()); };
    // Leaves out the service test, so a change of `activeServiceId` during the stop does not take
    // the completion away.
    stop.ownsCompletion = [ownsAdapter, ownsCaller] {
      return std::optional<bool>(ownsAdapter() && ownsCaller());
    };
    stop.beforeNativeStop = stop.ownsSession;
    Task<bool> stopping = _beginDisconnect(source, std::move(stop));
    // Read after `_beginDisconnect` was called, so the attempt and the callback get the revision
    // as that call left it.
    a->intentRevision = self->_intentRevision;
    try {
      if (onRevision) onRevision(a->intentRevision);
    } catch (const std::exception& e) {
      // A throwing callback is traced and dropped; the caller still gets the running stop to wait
      // for.
      trace(std::string("configuration apply: revision callback failed: ") + e.what());
    }
    a->finish();
    return stopping;
  };
}

}  // namespace quelvo

#include "pages/home/connect_operation.h"

#include <algorithm>

#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/home/main_control_state.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/protocols/kestrix_service_advice.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/vpn_connection_history.h"

namespace quelvo {
namespace {

inline constexpr const char* kFreeErrorPrefix = "free_error:";

std::string protocolName(VPNProtocolType protocol) { return std::string(memberName(protocol)); }

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.rfind(prefix, 0) == 0;
}

ConnectState shownFor(TunnelStatus status) {
  return connectStateFor(status).value_or(ConnectState::connecting);
}

}  // namespace

std::string failureKeyFor(const std::string& text, const ActiveService& service) {
  if (text.find("ROUTES_NOT_APPLIED") != std::string::npos) return "kestrix_routes_not_applied";
  if (startsWith(text, kLinuxDaemonNotRunning)) return "linux_daemon_not_running";
  if (startsWith(text, kLinuxDaemonAccessDenied)) return "linux_daemon_access_denied";
  if (const auto key = KestrixVPNProtocol::customerMessageKey(text)) {
    return kestrixMessageKeyForService(*key, service);
  }
  if (MyVPN::isPreviousStopPending(text)) return "connect_previous_stop_unconfirmed";
  return "connection_error_check_internet";
}

// What one connect captured at its start; its own number and generation move forward only by
// its own steps.
struct ConnectOperation::Run {
  Run(HomeContext& context, HomeConnectArgs a)
      : ctx(&context),
        alive(context.alive()),
        engine(context.enginePtr()),
        args(std::move(a)),
        scope(MyAPI::captureAccountRequestScope()),
        signedIn(MyAPI::auth()),
        revision(MyAPI::accountRevision().value()),
        owner(homeTokenOwner()) {
    auto& m = context.model();
    origin = HomeErrorOrigin::capture(args.silent);
    protocol = args.protocol.value_or(m.connect._selectedProtocol);
    if (m.selection._selectedService) selectedId = m.selection._selectedService->id;
    selectedProtocol = m.connect._selectedProtocol;
    tunnelChangeSerial = m.connect._tunnelChangeSerial;
    generation = engine->connectGeneration();
  }

  HomeContext* ctx;
  Alive alive;
  std::shared_ptr<HomeEngine> engine;
  HomeConnectArgs args;
  HomeErrorOriginPtr origin;
  VPNProtocolType protocol = VPNProtocolType::quelvoKestrix;
  AccountRequestScope scope;
  bool signedIn;
  int64_t revision;
  std::string owner;
  std::optional<std::string> selectedId;
  VPNProtocolType selectedProtocol = VPNProtocolType::quelvoKestrix;
  int64_t tunnelChangeSerial = 0;
  int64_t generation = 0;
  int64_t operation = 0;
  ConnectState prior = ConnectState::disconnect;
  bool preAdmission = false;
  bool preAdmissionCancelled = false;
  HomeApplyAttemptPtr attempt;
  bool connectPending = false;
  bool connectCalled = false;
  bool observed = false;
  // Set once an owner's cancel took effect: the values that cancel must still find.
  std::optional<std::pair<int64_t, int64_t>> cancelOwnership;  // operation, generation
  std::optional<Task<void>> pendingAbort;

  bool accountCurrent() const {
    if (!alive) return false;
    if (signedIn ? !scope.isCurrent() : MyAPI::auth()) return false;
    return MyAPI::accountRevision().value() == revision && homeTokenOwner() == owner;
  }
  bool selectionCurrent() const {
    const auto& m = ctx->model();
    const auto& s = m.selection._selectedService;
    const std::optional<std::string> id = s ? std::optional<std::string>(s->id) : std::nullopt;
    return id == selectedId && m.connect._selectedProtocol == selectedProtocol &&
           m.connect._tunnelChangeSerial == tunnelChangeSerial;
  }
  bool contextCurrent() const {
    return accountCurrent() && selectionCurrent() &&
           ctx->model().connect._connectOperation == operation && holds(args.ownerCurrent);
  }
  bool current() const {
    return !preAdmissionCancelled && contextCurrent() &&
           engine->connectGeneration() == generation && holds(args.isCurrent);
  }
  bool latest() const { return bool(alive) && ctx->model().connect._connectOperation == operation; }
  bool settledCurrent() const { return latest() && current(); }
  bool cancelCurrent() const {
    if (!cancelOwnership || !accountCurrent() || !selectionCurrent()) return false;
    return ctx->model().connect._connectOperation == cancelOwnership->first &&
           engine->connectGeneration() == cancelOwnership->second;
  }
  void adoptIntent(int64_t n) {
    if (n != generation && n != generation + 1) return;
    generation = n;
    if (args.onOwnIntent) args.onOwnIntent(n);
  }
  void adoptOperation(int64_t n) {
    if (n != operation + 1) return;
    if (args.onOwnOperation) args.onOwnOperation(n);
    operation = n;
  }
  void trace(const std::string& text) const { engine->trace(text); }
  void release(bool toState, ConnectState state, std::optional<std::string> error) {
    ctx->rebuild([&] {
      ctx->model().connect._connectPressed = false;
      if (toState) ctx->setConnectState(state);
      if (error) ctx->_setHomeError(std::move(error), origin);
    });
  }
};

namespace {

// The stop of the start this operation's attempt owns.
Task<bool> stopNewAttempt(std::shared_ptr<ConnectOperation::Run> run) {
  if (!run->current() || !run->attempt) return readyTask(false);
  std::weak_ptr<ConnectOperation::Run> weak = run;
  return run->attempt->stopOwnedNativeAttempt([weak](int64_t n) {
    if (auto r = weak.lock()) r->adoptIntent(n);
  });
}

}  // namespace

Task<void> ConnectOperation::_pressConnectButton() {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  auto engine = ctx->enginePtr();
  auto& m = ctx->model();
  auto release = [ctx] { ctx->rebuild([ctx] { ctx->model().connect._connectPressed = false; }); };
  if (ctx->seams().ringTapped()) {
    release();
    co_return;
  }
  if (!MyAPI::auth()) {
    release();
    ctx->_reportPowerBlocked("guest", "power_button_guest");
    ctx->seams().guestRing();
    co_return;
  }
  m.connect._watchdogRetried = false;
  ctx->_tunnelHealth().userConnected();
  const ConnectState state = m.connect.connectState;
  if (m.connect._switching) {
    if (state == ConnectState::connecting) {
      engine->trace("button: stop during a switch");
      m.connect._stopDuringSwitch = true;
      const auto stopping = ctx->_disconect({});
      co_await stopping;
    } else {
      engine->trace("button: tap ignored, switch in progress");
      release();
    }
    co_return;
  }
  if (state == ConnectState::connect) {
    const auto scope = MyAPI::captureAccountRequestScope();
    const int64_t generation = engine->connectGeneration();
    const int64_t operation = m.connect._connectOperation;
    const auto reading = KillSwitchSettings::isEnabled();
    const bool killSwitch = co_await reading;
    if (!alive || !scope.isCurrent() || engine->connectGeneration() != generation ||
        ctx->model().connect._connectOperation != operation ||
        ctx->model().connect.connectState != ConnectState::connect) {
      co_return;
    }
    if (killSwitch) {
      const auto notice = ctx->_showVpnStaysConnectedNotice();
      co_await notice;
      if (alive) release();
      co_return;
    }
    const auto stopping = ctx->_disconect({});
    co_await stopping;
    co_return;
  }
  if (state == ConnectState::connecting) {
    ctx->_reportPowerBlocked("user_tap", "connect_cancelled");
    const auto stopping = ctx->_disconect({});
    co_await stopping;
    co_return;
  }
  if (m.services._servicesLoading) {
    engine->trace("button: tap ignored, services still loading");
    ctx->_reportPowerBlocked("services_loading");
    release();
    co_return;
  }
  engine->trace("button: tap, state=" + std::string(connectStateName(state)));
  if (m.services._services.empty()) {
    const auto adding = ctx->_addNewServer();
    co_await adding;
    co_return;
  }
  if (state == ConnectState::disconnect) {
    const auto refreshing = ctx->_refreshDaemonProtocols();
    co_await refreshing;
    if (!alive) co_return;
  }
  auto& c = ctx->model().connect;
  const ActiveServicePtr selected = ctx->model().selection._selectedService;
  if (c.connectState == ConnectState::disconnect &&
      (!selected || !engine->canConnect(*selected, c._selectedProtocol))) {
    release();
    ctx->seams().jumpSheet(true);
    const std::optional<std::string> key =
        selected ? engine->connectBlockedReasonKey(*selected, c._selectedProtocol)
                 : std::optional<std::string>("please_select_location");
    engine->trace("button: cannot connect (" + key.value_or("unknown") + ")");
    ctx->_reportPowerBlocked(key.value_or("unknown"));
    if (key) ctx->_showTunnelHealthNotice(tr(*key));
    co_return;
  }
  ctx->seams().jumpSheet(false);
  if (c.connectState == ConnectState::disconnecting) {
    engine->trace("button: queuing reconnect after current disconnect completes");
    c._reconnectAfterDisconnect = true;
    release();
    co_return;
  }
  if (c.connectState != ConnectState::disconnect) co_return;
  if (selected && engine->activeServiceId() == selected->id) {
    const auto reading = engine->status();
    const TunnelStatus status = co_await reading;
    if (!alive) co_return;
    if (status == TunnelStatus::connected) {
      engine->trace("button: tunnel already up for this VPN, adopting");
      ctx->rebuild([&] {
        auto& now = ctx->model().connect;
        now._connectPressed = false;
        ctx->setConnectState(ConnectState::connect);
        if (const auto running = engine->selectedProtocol()) now._selectedProtocol = *running;
      });
      co_return;
    }
  }
  HomeConnectArgs args;
  args.userInitiated = true;
  spawn(ctx->_connect(std::move(args)), "home connect");
}

Task<void> ConnectOperation::_connect(HomeConnectArgs args) {
  if (!holds(args.isCurrent)) co_return;
  HomeContext* ctx = &ctx_;
  auto& m = ctx->model();
  const auto& selected = m.selection._selectedService;
  if (args.service && (!selected || args.service->id != selected->id)) co_return;
  if (!args.isCurrent) ++m.connect._userActionSerial;
  auto run = std::make_shared<Run>(*ctx, std::move(args));
  m.connect._reconnectingInPlace = false;
  m.connect._tunnelDropped = false;
  m.connect._reconnectAfterDisconnect = false;
  if (m.connect._connectInFlight) {
    run->trace("connect: " + protocolName(run->protocol) + " skipped, a call is already running");
    if (m.connect._connectPressed) run->release(false, ConnectState::disconnect, std::nullopt);
    co_return;
  }
  const auto issued = _connectIssued(run);
  co_await issued;
}

Task<void> ConnectOperation::_connectIssued(std::shared_ptr<Run> run) {
  HomeContext* ctx = run->ctx;
  auto& m = ctx->model();
  auto engine = run->engine;
  const std::string name = protocolName(run->protocol);

  // Admission.
  m.connect._ownConnectPending = true;
  ctx->_clearTunnelHealthSnackBar();
  run->prior = m.connect.connectState;
  ctx->rebuild([&] {
    m.connect._connectPressed = false;
    ctx->setConnectState(ConnectState::connecting);
    ctx->_dropStaleSwitchError();
    ctx->_setHomeError(std::nullopt, run->origin);
    m.connect._killSwitchBlocked = false;
  });
  run->operation = ++m.connect._connectOperation;
  if (run->args.onOwnOperation) run->args.onOwnOperation(run->operation);
  m.connect._connectInFlight = true;
  run->preAdmission = true;
  std::weak_ptr<Run> weak = run;
  m.connect._connectOwnership = [weak] {
    auto r = weak.lock();
    return r && r->current();
  };
  if (run->args.onPendingAttempt) {
    run->args.onPendingAttempt(
        [weak] {
          if (auto r = weak.lock()) cancelPreAdmission(r);
        },
        [weak] {
          auto r = weak.lock();
          return r && r->preAdmission;
        });
  }
  if (!run->current()) {
    run->preAdmission = false;
    if (run->latest()) m.connect._connectInFlight = false;
    co_return;
  }
  if (run->prior == ConnectState::disconnect) spawn(checkOffline(run), "home offline check");

  // The service.
  ActiveServicePtr service = run->args.service;
  if (!service) {
    std::exception_ptr failure;
    try {
      const auto fresh = ctx->_freshServiceForConnect([run] { return run->current(); });
      service = co_await fresh;
    } catch (...) {
      failure = std::current_exception();
    }
    run->preAdmission = false;
    if (failure) {
      if (!run->alive) co_return;
      const bool owned = run->latest() && run->current();
      if (run->latest()) ctx->model().connect._connectInFlight = false;
      if (!owned) {
        const auto abort = awaitPendingAbort(run);
        co_await abort;
        co_return;
      }
      // Still ours: the control goes back and says why, it never keeps spinning.
      ctx->model().connect._ownConnectPending = false;
      const std::string text = MyAPI::formatErrorForUser(failure).display();
      run->release(true, run->prior, text);
      co_return;
    }
  }
  run->preAdmission = false;
  if (!run->alive) co_return;
  if (!run->latest() || !run->current()) {
    if (run->latest()) ctx->model().connect._connectInFlight = false;
    const auto abort = awaitPendingAbort(run);
    co_await abort;
    co_return;
  }
  run->trace("connect: " + name + " for " + service->id);

  // The apply attempt and the engine call under its cap.
  run->attempt = engine->beginOwnedConfigurationApply([weak] {
    auto r = weak.lock();
    return std::optional<bool>(r && r->contextCurrent());
  });
  run->connectPending = true;
  run->connectCalled = false;
  run->observed = false;
  const auto cap = run->protocol == VPNProtocolType::quelvoKestrix ? Duration(kKestrixConnectCap)
                                                                   : Duration(kConnectCap);
  if (run->args.onPendingAttempt) {
    run->args.onPendingAttempt(
        [weak] {
          if (auto r = weak.lock()) cancelPending(r);
        },
        [weak] {
          auto r = weak.lock();
          return r && r->connectPending;
        });
  }

  std::optional<bool> result;
  std::optional<ConnectResult> outcome;
  std::exception_ptr failure;
  if (!run->current() || run->attempt->cancelled()) {
    const auto abort = awaitPendingAbort(run);
    co_await abort;
  } else {
    Task<ConnectResult> call =
        engine->connectOwned(service, run->protocol, run->args.userInitiated, run->attempt);
    run->connectCalled = true;
    spawn(followEngineCall(run, call), "home connect completion");
    run->adoptIntent(engine->connectGeneration());
    try {
      const auto bounded = withTimeout(call, cap);
      const std::optional<ConnectResult> answered = co_await bounded;
      if (answered) {
        outcome = *answered;
        result = answered->isSuccess();
      } else {
        run->trace("connect: " + name + " call exceeded " +
                   std::to_string(std::chrono::duration_cast<std::chrono::seconds>(cap).count()) +
                   "s");
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!run->connectCalled) run->connectPending = false;
  run->attempt->finish();
  if (run->latest()) ctx->model().connect._connectInFlight = false;
  if (failure) std::rethrow_exception(failure);
  if (!run->settledCurrent()) {
    const auto abort = awaitPendingAbort(run);
    co_await abort;
    co_return;
  }
  if (result == false) {
    const auto refusing = refused(run, service, *outcome);
    co_await refusing;
    co_return;
  }

  const auto reading = engine->readStatus(true, [weak] {
    auto r = weak.lock();
    return std::optional<bool>(r && r->current());
  });
  const TunnelStatus status = co_await reading;
  if (!run->settledCurrent()) co_return;
  if (!result && status == TunnelStatus::disconnected) {
    // The cap passed and nothing came up: stuck.
    const auto stopping = stopNewAttempt(run);
    co_await stopping;
    if (!run->settledCurrent()) co_return;
    ctx->seams().recordStuck(std::string(wireName(run->protocol)), service->id);
    ctx->model().connect._ownConnectPending = false;
    run->release(true, ConnectState::disconnect, tr("connection_error_check_internet"));
    co_return;
  }
  run->trace("connect: " + name + " started, tunnel=" + tunnelStatusName(status));
  ctx->rebuild([&] {
    ctx->model().connect._connectPressed = false;
    ctx->setConnectState(shownFor(status));
    if (ctx->model().connect.connectState == ConnectState::connect) {
      ctx->_dropSwitchErrorIfTunnelReplaced();
    }
  });
  ctx->_showSplitExitNotice();
  if (status != TunnelStatus::connecting && status != TunnelStatus::unknown) co_return;
  ConnectionWaitArgs wait;
  wait.isCurrent = [run] { return run->current(); };
  wait.ownerCurrent = [run] { return run->contextCurrent(); };
  wait.capturedStop = [run] { return stopNewAttempt(run); };
  wait.onOwnIntent = [run](int64_t n) { run->adoptIntent(n); };
  wait.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
  wait.onPendingAttempt = run->args.onPendingAttempt;
  const auto waiting = ctx->_waitForConnection(std::move(wait));
  co_await waiting;
  if (run->settledCurrent()) ctx->_showSplitExitNotice();
}

Task<void> ConnectOperation::refused(std::shared_ptr<Run> run, ActiveServicePtr service,
                                     ConnectResult result) {
  HomeContext* ctx = run->ctx;
  const std::string name = protocolName(run->protocol);
  if (result.reason() == ConnectResultReason::superseded) {
    run->trace("connect: " + name + " superseded by a newer attempt, leaving the screen to it");
    co_return;
  }
  const std::string text = result.message().value_or("");
  run->trace("connect: " + name + " failed: " + (text.empty() ? "-" : text));
  auto& c = ctx->model().connect;
  if (run->args.userInitiated && service->isFree() && !c._freeFallbackRunning) {
    c._freeFallbackRunning = true;
    std::function<bool()> retryCurrent = [run] { return run->latest() && run->contextCurrent(); };
    std::function<Task<bool>()> retry = [run]() -> Task<bool> {
      return [](std::shared_ptr<Run> r) -> Task<bool> {
        r->trace("connect: FREE single route failed, retrying through the RU entry");
        HomeConnectArgs again = r->args;
        again.userInitiated = true;
        const auto connecting = r->ctx->_connect(std::move(again));
        co_await connecting;
        const auto last = r->engine->lastConnectResult();
        const auto active = r->engine->activeServiceId();
        co_return last && last->isSuccess() && active&& startsWith(*active, "free:");
      }(run);
    };
    const auto fallback = ctx->seams().freePairRetryOnHome(text, retryCurrent, retry);
    const std::optional<bool> answered = co_await fallback;
    if (!run->alive) co_return;
    ctx->model().connect._freeFallbackRunning = false;
    if (answered) co_return;
  }
  ctx->model().connect._ownConnectPending = false;
  if (startsWith(text, kFreeErrorPrefix)) {
    const std::string reason = text.substr(std::string_view(kFreeErrorPrefix).size());
    ctx->seams().freeConnectFailed(reason);
    run->release(true, ConnectState::disconnect, ctx->seams().describeFreeError(reason));
    ctx->seams().showFreeProblem();
    co_return;
  }
  run->release(true, ConnectState::disconnect, tr(failureKeyFor(text, *service)));
}

void ConnectOperation::cancelPreAdmission(const std::shared_ptr<Run>& run) {
  if (!run->preAdmission) return;
  const bool wasCurrent = run->current();
  run->cancelOwnership = {run->operation, run->engine->connectGeneration()};
  run->preAdmission = false;
  run->preAdmissionCancelled = true;
  if (!wasCurrent || !run->cancelCurrent()) return;
  HomeContext* ctx = run->ctx;
  auto clear = [ctx] {
    auto& c = ctx->model().connect;
    c._connectInFlight = false;
    c._ownConnectPending = false;
    c._connectPressed = false;
  };
  ctx->rebuild([&] {
    clear();
    ctx->setConnectState(ConnectState::disconnecting);
    ctx->_setHomeError(tr("connection_timeout_please_try_again"), run->origin);
  });
  spawn(
      [](std::shared_ptr<Run> r) -> Task<void> {
        TunnelStatus status = TunnelStatus::unknown;
        try {
          const auto reading =
              r->engine->readStatus(true, [r] { return std::optional<bool>(r->cancelCurrent()); });
          status = co_await reading;
        } catch (...) {
        }
        if (!r->cancelCurrent()) co_return;
        r->ctx->rebuild([&] {
          auto& c = r->ctx->model().connect;
          c._connectInFlight = false;
          c._ownConnectPending = false;
          c._connectPressed = false;
          r->ctx->setConnectState(status == TunnelStatus::disconnected ? ConnectState::disconnect
                                  : status == TunnelStatus::connected
                                      ? ConnectState::connect
                                      : ConnectState::disconnecting);
        });
      }(run),
      "home cancelled connect");
}

void ConnectOperation::cancelPending(const std::shared_ptr<Run>& run) {
  if (!run->connectPending || !run->attempt) return;
  const bool wasCurrent = run->current();
  const int64_t generation = run->engine->connectGeneration();
  const int64_t operation = run->ctx->model().connect._connectOperation;
  const bool cancelled = run->attempt->cancelPendingConnect();
  const int64_t after = run->engine->connectGeneration();
  if (!cancelled || !wasCurrent || !run->connectCalled || after != generation + 1) return;
  run->cancelOwnership = {operation, after};
  if (!run->cancelCurrent()) return;
  HomeContext* ctx = run->ctx;
  ctx->rebuild([&] {
    auto& c = ctx->model().connect;
    c._connectInFlight = false;
    c._ownConnectPending = false;
    c._connectPressed = false;
    ctx->setConnectState(ConnectState::disconnecting);
    ctx->_setHomeError(tr("connection_timeout_please_try_again"), run->origin);
  });
}

Task<void> ConnectOperation::followEngineCall(std::shared_ptr<Run> run, Task<ConnectResult> call) {
  try {
    co_await call;
  } catch (...) {
    // The connect operation itself reports the error.
  }
  run->connectPending = false;
  const auto observing = observeCancelledProducer(run);
  co_await observing;
}

Task<void> ConnectOperation::observeCancelledProducer(std::shared_ptr<Run> run) {
  if (run->observed || !run->cancelOwnership || !run->cancelCurrent()) co_return;
  run->observed = true;
  TunnelStatus status = TunnelStatus::unknown;
  try {
    const auto reading =
        run->engine->readStatus(true, [run] { return std::optional<bool>(run->cancelCurrent()); });
    status = co_await reading;
  } catch (...) {
  }
  if (!run->cancelCurrent()) co_return;
  HomeContext* ctx = run->ctx;
  ctx->rebuild([&] {
    auto& m = ctx->model();
    m.connect._connectInFlight = false;
    m.connect._ownConnectPending = false;
    m.connect._connectPressed = false;
    if (status == TunnelStatus::disconnected) {
      ctx->setConnectState(ConnectState::disconnect);
      return;
    }
    // The cancelled call left a tunnel behind.
    ctx->setConnectState(status == TunnelStatus::connected ? ConnectState::connect
                                                           : ConnectState::disconnecting);
    m.error._tunnelDownSinceStopFailed = false;
    ctx->_setHomeError(tr(m.error._switchStopFailedKey), run->origin);
  });
}

Task<void> ConnectOperation::checkOffline(std::shared_ptr<Run> run) {
  const auto checking = run->ctx->seams().definitelyOffline();
  bool offline = false;
  try {
    offline = co_await checking;
  } catch (...) {
    co_return;
  }
  if (!offline || !run->latest() || !run->current()) co_return;
  if (run->ctx->model().connect.connectState != ConnectState::connecting) co_return;
  run->pendingAbort = abortConnectOffline(run);
}

Task<void> ConnectOperation::awaitPendingAbort(std::shared_ptr<Run> run) {
  if (!run->pendingAbort) co_return;
  const auto abort = *run->pendingAbort;
  co_await abort;
}

Task<void> ConnectOperation::abortConnectOffline(std::shared_ptr<Run> run) {
  const auto origin = HomeErrorOrigin::capture();
  if (!run->alive || !run->current()) co_return;
  HomeContext* ctx = run->ctx;
  // The connect still coming up: once the apply attempt is open the connect settles itself.
  auto stillComingUp = [run] {
    if (run->attempt || !run->current()) return;
    run->release(true, run->prior, tr("connect_no_internet"));
  };
  run->trace("connect: no internet at all, stopping the attempt");
  ctx->seams().markOffline();
  HomeDisconnectArgs stop;
  stop.source = DisconnectSource::app;
  stop.isCurrent = [run] { return run->current(); };
  stop.onOwnIntent = [run](int64_t n) { run->adoptIntent(n); };
  stop.onOwnOperation = [run](int64_t n) { run->adoptOperation(n); };
  stop.capturedStop = [run] { return stopNewAttempt(run); };
  bool failed = false;
  try {
    const auto stopping = ctx->_disconect(std::move(stop));
    co_await stopping;
  } catch (...) {
    failed = true;
  }
  if (!run->alive || !run->current()) co_return;
  if (failed) {
    ctx->rebuild([&] { ctx->_setHomeError(tr("disconnect_stop_unconfirmed"), origin); });
    stillComingUp();
    co_return;
  }
  if (ctx->model().connect.connectState == ConnectState::disconnect) {
    ctx->rebuild([&] { ctx->_setHomeError(tr("connect_no_internet"), origin); });
  } else {
    stillComingUp();
  }
}

Task<ActiveServicePtr> ConnectOperation::_freshServiceForConnect(OwnerCheck isCurrent) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  if (!holds(isCurrent)) throw StateError(kOwnershipChanged);
  auto& m = ctx->model();
  const ActiveServicePtr selected = m.selection._selectedService;
  if (!selected) throw StateError("No VPN is selected");
  if (selected->isFree()) co_return selected;
  auto engine = ctx->enginePtr();
  const auto scope = MyAPI::captureAccountRequestScope();
  const int64_t revision = MyAPI::accountRevision().value();
  const std::string owner = homeTokenOwner();
  const int64_t servicesRevision = m.services._servicesRevision;
  const int64_t epoch = ActiveServicesCacheService::servicesEpoch();
  OwnerCheck unchanged = [ctx, alive, revision, owner, servicesRevision, epoch] {
    return bool(alive) && MyAPI::accountRevision().value() == revision &&
           homeTokenOwner() == owner &&
           ctx->model().services._servicesRevision == servicesRevision &&
           ActiveServicesCacheService::servicesEpoch() == epoch;
  };
  const bool fastPath =
      (m.connect._selectedProtocol == VPNProtocolType::quelvoKestrix || selected->splitTunneling) &&
      selected->allowsVpnProtocol("quelvo-kestrix");
  const bool provisioning = !VPNProtocolFactory::hasAnyConfiguredProtocol(*selected);
  if (fastPath && !selected->id.empty() && !provisioning) {
    engine->trace("fresh services: kestrix fast-path immediate connect (" + selected->id + ")");
    OwnerCheck bgCurrent = [unchanged, scope] {
      return unchanged() && scope.isCurrentNativeSession();
    };
    spawn(
        [](HomeContext* c, AccountRequestScope s, OwnerCheck current, ActiveServicePtr chosen,
           ConnectOperation* self) -> Task<void> {
          const auto reading = c->seams().performActiveServicesRead(
              s, [current] { return std::optional<bool>(current()); });
          try {
            const ServicesRead answer = co_await reading;
            if (!current()) co_return;
            const auto applying = self->applyFreshAnswer(answer, chosen->id, true);
            co_await applying;
          } catch (...) {
          }
        }(ctx, scope, bgCurrent, selected, this),
        "home background services read");
    co_return selected;
  }

  const Duration limit =
      fastPath ? Duration(kFreshServicesFastLimit) : Duration(kFreshServicesLimit);
  OwnerCheck requestCurrent = [unchanged, isCurrent] { return unchanged() && holds(isCurrent); };
  const MonoTime started = scheduler().now();
  const auto reading = ctx->seams().performActiveServicesRead(
      scope, [requestCurrent] { return std::optional<bool>(requestCurrent()); });
  const auto bounded = withTimeout(reading, limit);
  const std::optional<ServicesRead> answer = co_await bounded;
  if (!answer) {
    if (holds(isCurrent) && scope.isCurrentNativeSession()) {
      engine->trace("fresh services: timed out after 8s, using the cached VPN");
      co_return selected;
    }
    throw StateError(kOwnershipChanged);
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(scheduler().now() - started);
  engine->trace(std::string("fresh services: ") + (answer->isSuccess() ? "ok" : "failed") + " in " +
                std::to_string(ms.count()) + "ms");
  if (!holds(isCurrent) || !scope.isCurrentNativeSession()) throw StateError(kOwnershipChanged);
  if (!unchanged() || !MyAPI::auth()) co_return selected;
  const auto applying = applyFreshAnswer(*answer, selected->id, false);
  const ActiveServicePtr fresh = co_await applying;
  if (fresh) co_return fresh;
  if (!alive) co_return selected;
  for (const auto& s : ctx->model().services._services) {
    if (s && s->id == selected->id) co_return s;
  }
  co_return selected;
}

Task<ActiveServicePtr> ConnectOperation::applyFreshAnswer(ServicesRead answer,
                                                          std::string selectedId, bool background) {
  HomeContext* ctx = &ctx_;
  if (!answer.value()) co_return nullptr;
  const ActiveServiceList list = *answer.value();
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const auto& s) { return s && s->id == selectedId; });
  if (found == list.end()) co_return nullptr;
  auto& m = ctx->model();
  if (background &&
      (!m.selection._selectedService || m.selection._selectedService->id != selectedId)) {
    co_return nullptr;
  }
  const ActiveServicePtr fresh = *found;
  ActiveServiceList merged = ctx->_withSavedFreeService(list);
  auto& engine = ctx->engine();
  const auto pinned =
      engine.pinnedServiceId(engine.activeServiceId(), merged, engine.splitTunnelActive());
  merged = VpnConnectionHistory::instance().sorted(merged, pinned);
  const auto origin = HomeErrorOrigin::capture();
  ctx->rebuild([&] {
    m.services._services = merged;
    m.selection._selectedService = fresh;
    ++m.services._servicesRevision;
  });
  ctx->_recordOperationSnapshot(list, m.services._services, origin->accountRevision,
                                origin->tokenOwner, origin->scope);
  ActiveServiceList paid;
  for (const auto& s : list) {
    if (s && !s->isFree()) paid.push_back(s);
  }
  const auto saving = ActiveServicesCacheService::save(std::move(paid));
  co_await saving;
  co_return fresh;
}

Task<bool> ConnectOperation::_nopayConnectOwn() {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  if (!alive) co_return false;
  ActiveServicePtr own;
  for (const auto& s : ctx->model().services._services) {
    if (s && !s->isFree()) {
      own = s;
      break;
    }
  }
  if (!own) co_return false;
  ctx->rebuild([&] { ctx->model().selection._selectedService = own; });
  HomeConnectArgs args;
  args.service = own;
  args.userInitiated = true;
  const auto connecting = ctx->_connect(std::move(args));
  co_await connecting;
  co_return alive && ctx->model().connect.connectState == ConnectState::connect;
}

}  // namespace quelvo

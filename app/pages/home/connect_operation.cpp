/*
 * Decides what a tap on the main control does and carries one connect from admission to its
 * result. A tap either stops the tunnel, explains why it cannot connect, queues a reconnect,
 * adopts a tunnel that is already up, or spawns _connect. _connect captures a Run and hands it to
 * _connectIssued, which resolves the service, calls the engine under a cap and then trusts the
 * tunnel status more than the call's answer. The model is shared with other home flows and can
 * change during any wait, so the Run's checks are asked again after waits before the control is
 * written.
 */
#include "pages/home/connect_operation.h"

#include <algorithm>

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/home/connect_operation_run.h"
#include "pages/home/home_hooks.h"
#include "pages/home/main_control_state.h"
#include "services/my_api/error_texts.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/daemon_presence.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/protocols/kestrix_service_advice.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {
namespace {

using connect_run::protocolName;
using connect_run::startsWith;
using connect_run::stopNewAttempt;

// Opens the location sheet fully (a press that cannot connect wants a location) or lets it back
// down; nothing while the view is not built.
void jumpSheet(HomeContext& ctx, bool open) {
  // The animation is spawned and not awaited, so the press goes on while the sheet moves.
  if (const auto& motion = ctx.model().hooks._animateSheet) spawn(motion(open), "sheet jump");
}

// A status without a control state of its own shows as connecting, so the control keeps waiting.
// endQuietly falls back to disconnect for the same case, because nobody is left there to end the
// wait.
ConnectState shownFor(TunnelStatus status) {
  return connectStateFor(status).value_or(ConnectState::connecting);
}

}  // namespace

// The routes marker is looked for anywhere in the text and wins over the rest, while the daemon
// texts must stand at the very start. The protocol's own key is then adapted to the service. Text
// that no row matches ends at the internet check message, so the result can always be passed to
// tr.
std::string failureKeyFor(const std::string& text, const ActiveService& service) {
  if (text.find("ROUTES_NOT_APPLIED") != std::string::npos) return "kestrix_routes_not_applied";
  if (startsWith(text, kLinuxDaemonNotRunning)) return "linux_daemon_not_running";
  if (startsWith(text, kLinuxDaemonAccessDenied)) return "linux_daemon_access_denied";
  if (startsWith(text, kLinuxDaemonNotAnswering)) return "linux_daemon_not_answering";
  if (const auto key = KestrixVPNProtocol::customerMessageKey(text)) {
    return kestrixMessageKeyForService(*key, service);
  }
  if (MyVPN::isPreviousStopPending(text)) return "connect_previous_stop_unconfirmed";
  return "connection_error_check_internet";
}

// Answers false at once when the run lost its ownership or has not opened an attempt yet. The stop
// moves the engine's connect generation, and the callback lets the run adopt that number; without
// it current() would turn false through the run's own stop. The weak pointer keeps the callback
// from holding the run alive.
Task<bool> connect_run::stopNewAttempt(std::shared_ptr<ConnectOperation::Run> run) {
  if (!run->current() || !run->attempt) return readyTask(false);
  std::weak_ptr<ConnectOperation::Run> weak = run;
  return run->attempt->stopOwnedNativeAttempt([weak](int64_t n) {
    if (auto r = weak.lock()) r->adoptIntent(n);
  });
}

// The order of the checks is the rule here: trial and guest first, then a running switch, then a
// tunnel that is up or coming up, and only then what a start needs. Branches that leave the
// connect state alone mostly call release, which takes the pressed look off the control.
Task<void> ConnectOperation::_pressConnectButton() {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  auto engine = ctx->enginePtr();
  auto& m = ctx->model();
  auto release = [ctx] { ctx->rebuild([ctx] { ctx->model().connect._connectPressed = false; }); };
  if (ctx->_nopay().ringTapped()) {
    release();
    co_return;
  }
  if (!MyAPI::auth()) {
    release();
    ctx->_reportPowerBlocked("guest", "power_button_guest");
    spawn(ctx->_nopay().guestRing(), "trial guest ring");
    co_return;
  }
  // Both resets come before the state is looked at, so a tap that ends up stopping the tunnel
  // performs them too.
  m.connect._watchdogRetried = false;
  ctx->_tunnelHealth().userConnected();
  const ConnectState state = m.connect.connectState;
  // During a switch only a control that shows connecting can be stopped. The flag is set before
  // _disconect is awaited, so it is already visible to other flows while the stop runs.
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
    // Reading the kill switch setting suspends, so the account, generation, operation number and
    // state are compared afterwards. If one of them moved, the tap was meant for a tunnel that is
    // no longer the one shown, and stopping now would hit the wrong one.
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
    // With the kill switch on, the tap does not disconnect: the user gets the notice and the
    // tunnel stays up.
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
  // Stands after the connect and connecting branches on purpose: a tunnel can still be stopped
  // while the service list loads, only a start has to wait for it.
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
  // The refresh suspends, so the connect state, the selected service and the selected protocol are
  // read after it and not taken from the earlier copy in state.
  if (state == ConnectState::disconnect) {
    const auto refreshing = ctx->_refreshDaemonProtocols();
    co_await refreshing;
    if (!alive) co_return;
  }
  auto& c = ctx->model().connect;
  const ActiveServicePtr selected = ctx->model().selection._selectedService;
  // A daemon that does not answer explains the press at once: no spinner for a start that cannot
  // reach it (the refresh above has just asked it again).
  const auto daemonMissing = DaemonPresence::instance().reasonKey();
  if (c.connectState == ConnectState::disconnect &&
      (daemonMissing || !selected || !engine->canConnect(*selected, c._selectedProtocol))) {
    release();
    jumpSheet(*ctx, true);
    // The first reason that applies wins: the daemon, then the engine's reason for the selected
    // service, then the missing selection. With a working daemon and nothing selected the key is
    // please_select_location. The engine may give no key; then "unknown" is traced and reported,
    // and no notice is shown.
    const std::optional<std::string> key =
        daemonMissing ? daemonMissing
        : selected    ? engine->connectBlockedReasonKey(*selected, c._selectedProtocol)
                      : std::optional<std::string>("please_select_location");
    engine->trace("button: cannot connect (" + key.value_or("unknown") + ")");
    ctx->_reportPowerBlocked(key.value_or("unknown"));
    if (key) ctx->_showTunnelHealthNotice(tr(*key));
    co_return;
  }
  jumpSheet(*ctx, false);
  // A start cannot overlap the running stop, so the wish is only kept as a flag. Further taps set
  // the same flag and do not pile up, and _connect clears it when a start comes.
  if (c.connectState == ConnectState::disconnecting) {
    engine->trace("button: queuing reconnect after current disconnect completes");
    c._reconnectAfterDisconnect = true;
    release();
    co_return;
  }
  // The refresh may have let another flow move the control, for example to connecting; there is
  // nothing left to start then.
  if (c.connectState != ConnectState::disconnect) co_return;
  // The engine may already hold a tunnel for this very service while the control shows disconnect.
  // A connected one is adopted, and the selected protocol follows the one that is running; any
  // other status falls through to a normal connect.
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
  // No isCurrent is given, which makes _connect count this as a user action. The connect is
  // spawned, so the tap ends here and the Run reports the outcome.
  HomeConnectArgs args;
  args.userInitiated = true;
  spawn(ctx->_connect(std::move(args)), "home connect");
}

Task<void> ConnectOperation::_connect(HomeConnectArgs args) {
  if (!holds(args.isCurrent)) co_return;
  HomeContext* ctx = &ctx_;
  auto& m = ctx->model();
  const auto& selected = m.selection._selectedService;
  // A caller may pass its own copy of the service, but only for the location selected now; the ids
  // are compared, not the contents.
  if (args.service && (!selected || args.service->id != selected->id)) co_return;
  // Only a connect without an owner check raises the serial. It has to be asked before args is
  // moved into the Run below.
  if (!args.isCurrent) ++m.connect._userActionSerial;
  auto run = std::make_shared<Run>(*ctx, std::move(args));
  m.connect._reconnectingInPlace = false;
  m.connect._tunnelDropped = false;
  m.connect._reconnectAfterDisconnect = false;
  // One engine call at a time. The second connect gives up its pressed look but not the state:
  // release gets false, so the disconnect argument is ignored and the control keeps showing the
  // running connect.
  if (m.connect._connectInFlight) {
    run->trace("connect: " + protocolName(run->protocol) + " skipped, a call is already running");
    if (m.connect._connectPressed) run->release(false, ConnectState::disconnect, std::nullopt);
    co_return;
  }
  const auto issued = _connectIssued(run);
  co_await issued;
}

// Static, and reaches everything through the run, which the coroutine holds for its whole life.
// Phases: admission, service, engine call, then status and wait. Each early exit must leave
// _connectInFlight cleared if this is still the latest operation, or later connects would be
// skipped.
Task<void> ConnectOperation::_connectIssued(std::shared_ptr<Run> run) {
  HomeContext* ctx = run->ctx;
  auto& m = ctx->model();
  auto engine = run->engine;
  const std::string name = protocolName(run->protocol);

  // Admission.
  m.connect._ownConnectPending = true;
  ctx->_clearTunnelHealthSnackBar();
  // Taken before the control turns to connecting, because a failed service fetch or an offline
  // abort puts this state back.
  run->prior = m.connect.connectState;
  ctx->rebuild([&] {
    m.connect._connectPressed = false;
    ctx->setConnectState(ConnectState::connecting);
    ctx->_dropStaleSwitchError();
    ctx->_setHomeError(std::nullopt, run->origin);
    m.connect._killSwitchBlocked = false;
  });
  // Taking a new number retires older runs: with the counter at 4 this run becomes 5, and a run
  // still holding 4 fails latest() and contextCurrent(). Until this line the run's own number is
  // 0.
  run->operation = ++m.connect._connectOperation;
  if (run->args.onOwnOperation) run->args.onOwnOperation(run->operation);
  m.connect._connectInFlight = true;
  run->preAdmission = true;
  std::weak_ptr<Run> weak = run;
  // Others can ask whether the connect still has its owner without keeping the run alive; once the
  // run is gone the answer is false.
  m.connect._connectOwnership = [weak] {
    auto r = weak.lock();
    return r && r->current();
  };
  // The caller may cancel from inside this call, so ownership is checked right after it and before
  // the first wait.
  offerPendingAttempt(run, cancelPreAdmission, &Run::preAdmission);
  if (!run->current()) {
    run->preAdmission = false;
    // Only the latest operation clears the flag; otherwise an older run would open the door while
    // a newer call is in flight.
    if (run->latest()) m.connect._connectInFlight = false;
    co_return;
  }
  // Runs beside the connect and never delays it. It is started only from disconnect, and what it
  // finds reaches this coroutine through pendingAbort.
  if (run->prior == ConnectState::disconnect) spawn(checkOffline(run), "home offline check");

  // The service.
  ActiveServicePtr service = run->args.service;
  if (!service) {
    // The exception is stored because C++ allows no co_await inside a catch handler, and the
    // ending below has to wait. A cancellation is rethrown first, so it does not turn into an
    // error on the home screen.
    std::exception_ptr failure;
    try {
      const auto fresh = ctx->_freshServiceForConnect([run] { return run->current(); });
      service = co_await fresh;
    } catch (...) {
      rethrowIfCancelled();
      failure = std::current_exception();
    }
    run->preAdmission = false;
    if (failure) {
      if (!run->alive) co_return;
      const bool owned = run->latest() && run->current();
      if (run->latest()) ctx->model().connect._connectInFlight = false;
      if (!owned) {
        const auto ending = endQuietly(run);
        co_await ending;
        co_return;
      }
      // Still ours: the control goes back and says why, it never keeps spinning.
      ctx->model().connect._ownConnectPending = false;
      const std::string text = MyAPI::formatErrorForUser(failure).display();
      run->release(true, run->prior, text);
      co_return;
    }
  }
  // From here cancelPreAdmission returns without effect; the later cancel is cancelPending, which
  // needs an open attempt.
  run->preAdmission = false;
  if (!run->alive) co_return;
  if (!run->latest() || !run->current()) {
    if (run->latest()) ctx->model().connect._connectInFlight = false;
    const auto ending = endQuietly(run);
    co_await ending;
    co_return;
  }
  run->trace("connect: " + name + " for " + service->id);

  // The apply attempt and the engine call under its cap.
  run->attempt = engine->beginOwnedConfigurationApply([weak] {
    auto r = weak.lock();
    return std::optional<bool>(r && r->contextCurrent());
  });
  // Set before the offer below, since the pending test given to the caller reads this flag and
  // cancelPending refuses to act without it.
  run->connectPending = true;
  run->connectCalled = false;
  run->observed = false;
  const auto cap = run->protocol == VPNProtocolType::quelvoKestrix ? Duration(kKestrixConnectCap)
                                                                   : Duration(kConnectCap);
  offerPendingAttempt(run, cancelPending, &Run::connectPending);

  // Three outcomes stay apart: true for a started connect, false for a refusal, empty when the cap
  // passed or the engine was not called.
  std::optional<bool> result;
  std::optional<ConnectResult> outcome;
  std::exception_ptr failure;
  // A cancel during the offer is caught before the engine is touched. Result stays empty and the
  // ownership check further down ends the run.
  if (!run->current() || run->attempt->cancelled()) {
    const auto abort = awaitPendingAbort(run);
    co_await abort;
  } else {
    Task<ConnectResult> call =
        engine->connectOwned(service, run->protocol, run->args.userInitiated, run->attempt);
    // Set before followEngineCall and the generation are dealt with, because cancelPending shows a
    // cancelled connect only for a call that was really made.
    run->connectCalled = true;
    // Awaits the same call as the capped wait below, so the end of a call that outlives the cap is
    // still noticed.
    spawn(followEngineCall(run, call), "home connect completion");
    // Takes over the generation the engine reached in starting this call; otherwise the run would
    // look superseded by its own start.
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
  // Without an engine call there is no followEngineCall to clear the flag.
  if (!run->connectCalled) run->connectPending = false;
  // The attempt is finished and the in-flight flag cleared before the stored exception leaves, so
  // a failing call does not block the next connect.
  run->attempt->finish();
  if (run->latest()) ctx->model().connect._connectInFlight = false;
  if (failure) std::rethrow_exception(failure);
  if (!run->settledCurrent()) {
    const auto ending = endQuietly(run);
    co_await ending;
    co_return;
  }
  // An empty result is not equal to false, so a timeout does not enter here. False is set together
  // with outcome, which makes the dereference valid.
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
  // Stuck needs both: no answer within the cap and no tunnel. A timed-out call whose tunnel is
  // still connecting goes on to the wait below, and so does an answered one.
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
  run->trace("connect: " + name +
             " started, tunnel=" + std::string(tunnelStatusMemberName(status)));
  ctx->rebuild([&] {
    ctx->model().connect._connectPressed = false;
    ctx->setConnectState(shownFor(status));
    if (ctx->model().connect.connectState == ConnectState::connect) {
      ctx->_dropSwitchErrorIfTunnelReplaced();
    }
  });
  ctx->_showSplitExitNotice();
  // Any other status is already final for the control; only these two are worth waiting on.
  if (status != TunnelStatus::connecting && status != TunnelStatus::unknown) co_return;
  // These callbacks hold the run itself, not a weak pointer, so it lives as long as the wait.
  // Numbers taken by the wait's own steps are adopted, which keeps the run current through them.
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

// Serves both phases: the member pointer picks the flag to test, the function pointer the matching
// cancel. The caller may keep both callbacks past the end of the run; then the cancel does nothing
// and the test says false.
void ConnectOperation::offerPendingAttempt(const std::shared_ptr<Run>& run,
                                           void (*cancel)(const std::shared_ptr<Run>&),
                                           bool Run::*pending) {
  if (!run->args.onPendingAttempt) return;
  std::weak_ptr<Run> weak = run;
  run->args.onPendingAttempt(
      [weak, cancel] {
        if (auto r = weak.lock()) cancel(r);
      },
      [weak, pending] {
        auto r = weak.lock();
        return r && (*r).*pending;
      });
}

}  // namespace quelvo

/*
 * Follows a connect in progress by polling the engine, settles the home state once the tunnel
 * reads up or down, and stops an attempt that outlasts its limit. _waitForConnection captures what
 * the wait belongs to, builds the currency checks and adoption callbacks from it and hands them to
 * _watchConnecting. That loop answers true when a stuck connect was stopped and may be tried
 * again, and the caller then starts the connect. Both run on shared home state, so they test
 * ownership again after a suspension before they change it.
 */
#include "pages/home/connection_wait.h"

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "pages/home/home_page.h"
#include "pages/home/main_control_state.h"

namespace quelvo {
namespace {

constexpr Logger kLog("ConnectWatch");

// Either our own connect call is running or the engine is applying a configuration. The watch does
// not read the tunnel status during that time.
bool inFlight(HomeContext& ctx) {
  return ctx.model().connect._connectInFlight || ctx.engine().configurationApplyCount() >= 1;
}

// What a wait owns, moved forward only by its own adoptions.
struct WaitOwnership {
  int64_t operation = 0;
  int64_t generation = 0;
};

}  // namespace

Task<void> ConnectionWait::_waitForConnection(ConnectionWaitArgs args) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  if (!alive || !holds(args.isCurrent)) co_return;
  auto engine = ctx->enginePtr();
  auto& c = ctx->model().connect;
  const Duration limit =
      args.timeout.value_or(HomePage::watchdogTimeoutFor(engine->splitTunnelActive()));
  // A wait that is still current keeps the job and this call ends. A stale one does not block: the
  // new serial below takes over from it.
  if (c._waitingForConnection && c._connectionWaitCurrent && c._connectionWaitCurrent()) co_return;

  const int64_t serial = ++c._connectionWaitSerial;
  const auto identity = HomeOwnership::capture(*ctx);
  const auto scope = MyAPI::captureAccountRequestScope();
  const ActiveServicePtr service = ctx->model().selection._selectedService;
  const VPNProtocolType protocol = c._selectedProtocol;
  // Shared, because the checks and adoption callbacks below must see the same numbers: an adoption
  // made through one callback has to show at once in the others and in the retry.
  auto own = std::make_shared<WaitOwnership>(
      WaitOwnership{identity.connectOperation, identity.connectGeneration});

  // The checks come in three layers. This one covers account, service, protocol and owner;
  // contextCurrent adds the connect operation, and current adds the engine generation and the
  // caller's own check.
  OwnerCheck identityCurrent = [ctx, identity, scope, ownerCurrent = args.ownerCurrent] {
    if (!identity.accountCurrent()) return false;
    if (identity.signedIn && !scope.isCurrent()) return false;
    const auto& m = ctx->model();
    const auto& selected = m.selection._selectedService;
    const std::optional<std::string> id =
        selected ? std::optional<std::string>(selected->id) : std::nullopt;
    return id == identity.selectedServiceId &&
           m.connect._selectedProtocol == identity.selectedProtocol && holds(ownerCurrent);
  };
  OwnerCheck contextCurrent = [ctx, identityCurrent, own] {
    return identityCurrent() && ctx->model().connect._connectOperation == own->operation;
  };
  OwnerCheck current = [ctx, contextCurrent, own, isCurrent = args.isCurrent] {
    return contextCurrent() && ctx->engine().connectGeneration() == own->generation &&
           holds(isCurrent);
  };
  AdoptNumber adoptIntentFn = [ctx, identityCurrent, own, onOwn = args.onOwnIntent](int64_t n) {
    if (!identityCurrent() || ctx->model().connect._connectOperation != own->operation) return;
    if (adoptIntent(own->generation, n) && onOwn) onOwn(n);
  };
  AdoptNumber adoptOperationFn = [identityCurrent, own, onOwn = args.onOwnOperation](int64_t n) {
    // Just the next number is accepted as our own. With operation 7 owned, 8 is adopted, while 9
    // means that somebody else took a step in between, so the wait stays outdated.
    if (n != own->operation + 1) return;
    if (onOwn) onOwn(n);
    if (identityCurrent()) own->operation = n;
  };

  ConditionalStop stop = args.capturedStop;
  if (!stop) {
    // Captured before the wait starts, so it belongs to this attempt. Its guard is contextCurrent,
    // which leaves the engine generation out.
    stop = engine->captureCurrentConditionalStop(
        [contextCurrent] { return std::optional<bool>(contextCurrent()); },
        service ? service->id : "", DisconnectSource::app);
  }

  c._waitingForConnection = true;
  c._connectionWaitCurrent = current;
  bool retry = false;
  std::exception_ptr failure;
  try {
    const auto watching = _watchConnecting(limit, stop, current, adoptIntentFn, adoptOperationFn);
    retry = co_await watching;
  } catch (...) {
    // Held back so that the waiting flag is cleared before the error goes on; otherwise a failed
    // watch would leave the model marked as waiting.
    failure = std::current_exception();
  }
  if (!alive) co_return;
  auto& after = ctx->model().connect;
  // Only the latest wait may clear the flag. If wait 3 ends after wait 4 has begun, clearing it
  // would leave 4 running unmarked.
  if (after._connectionWaitSerial == serial) {
    after._waitingForConnection = false;
    after._connectionWaitCurrent = nullptr;
  }
  if (failure) std::rethrow_exception(failure);

  // The retry gets the same checks and adoption callbacks, because the new connect may move the
  // operation and generation, and without adoption it would then look overtaken by itself.
  if (retry && current()) {
    HomeConnectArgs again;
    again.protocol = protocol;
    again.isCurrent = current;
    again.ownerCurrent = contextCurrent;
    again.onOwnIntent = adoptIntentFn;
    again.onOwnOperation = adoptOperationFn;
    again.onPendingAttempt = args.onPendingAttempt;
    const auto connecting = ctx->_connect(std::move(again));
    co_await connecting;
  }
  // Restoring the on-demand state after a failed reconnect answers false at once on this
  // desktop, so a stopped stuck connect needs nothing more here.
}

Task<bool> ConnectionWait::_watchConnecting(Duration limit, ConditionalStop stop,
                                            OwnerCheck current, AdoptNumber adoptIntent,
                                            AdoptNumber adoptOperation) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  auto engine = ctx->enginePtr();
  // Rounded up, so a part of a poll still counts as one: a limit of 1250 ms with polls of 500 ms
  // gives 3, not 2.
  const int windowPolls = int((limit.count() + Duration(kConnectWatchPoll).count() - 1) /
                              Duration(kConnectWatchPoll).count());
  const MonoTime began = scheduler().now();
  MonoTime deadline = began + limit;
  int polls = 0;
  int inFlightRounds = 0;
  bool exhausted = false;
  auto connecting = [ctx] { return ctx->model().connect.connectState == ConnectState::connecting; };

  for (;;) {
    // Whichever runs out first ends the window: the time, or the number of finished status reads.
    // Rounds with a call in flight do not use up polls.
    if (scheduler().now() >= deadline || polls >= windowPolls) break;
    co_await sleep(kConnectWatchPoll);
    if (!alive || !current()) co_return false;
    if (!inFlight(*ctx)) {
      if (!connecting()) {
        kLog.info("⏹ [VPN] Wait cancelled (state={})",
                  connectStateName(ctx->model().connect.connectState));
        co_return false;
      }
      const auto read =
          engine->readStatus(true, [current] { return std::optional<bool>(current()); });
      const TunnelStatus status = co_await read;
      if (!alive || !current()) co_return false;
      ++polls;
      // A connect call may have begun while the status was being read, and the reading would then
      // describe the tunnel from before it, so it is thrown away.
      if (ctx->model().connect._connectInFlight) continue;
      if (status != TunnelStatus::connected && status != TunnelStatus::disconnected) continue;
      auto& c = ctx->model().connect;
      // The retry is given back when the tunnel comes up. A disconnected reading leaves it spent,
      // which stops a failing service from being retried without end.
      if (status == TunnelStatus::connected) c._watchdogRetried = false;
      c._ownConnectPending = false;
      ctx->rebuild([&] { ctx->setConnectState(*connectStateFor(status)); });
      // The verification starts once the control shows the tunnel up.
      if (status == TunnelStatus::connected) {
        ctx->_tunnelHealth().sessionStarted();
        spawn(ctx->_verifyTunnelHealth(), "home tunnel health");
        ctx->_startTunnelPoll();
      }
      kLog.info("✅ [VPN] Connection status finalized: {}", toString(status));
      co_return false;
    }
    ++inFlightRounds;
    // Both bounds must hold for the wait to go on. At 500 ms a round, 90 rounds come to at least
    // 45 seconds of sleep.
    if (scheduler().now() - began < HomePage::connectMaxInFlightWait &&
        inFlightRounds < kConnectWatchMaxInFlightRounds) {
      // The full limit starts again after a round in flight, so the time a running call takes is
      // not charged to the tunnel.
      deadline = scheduler().now() + limit;
      polls = 0;
      continue;
    }
    exhausted = true;
    break;
  }

  // A call in flight when the window closes is left to finish, unless it has used up its own
  // bound; then its flag is released and the stop goes ahead.
  if (!alive || !current() || (!exhausted && inFlight(*ctx))) co_return false;
  if (exhausted) ctx->model().connect._connectInFlight = false;
  if (!connecting()) co_return false;

  if (!ctx->model().connect._ownConnectPending) {
    // The engine or the system brings this tunnel up by itself: leave it while it works.
    const auto carrying = ctx->_tunnelStillCarriesTraffic(current);
    const bool carries = co_await carrying;
    if (!alive || !current()) co_return false;
    const auto sparing = HomePage::watchdogSparesOfflineTunnel(
        carries, [ctx] { return ctx->_deviceHasNetwork("connect_watchdog"); },
        ctx->model().connect._selectedProtocol);
    const bool spared = co_await sparing;
    if (!alive || !current()) co_return false;
    if (spared) {
      engine->trace(
          "connect watchdog: KESTRIX reasserting while the device has no network — leaving the "
          "tunnel alone");
    } else if (carries) {
      engine->trace(
          "connect watchdog: still connecting, but the network works — leaving the tunnel alone");
    }
    if (spared || carries) {
      auto& c = ctx->model().connect;
      // Marked once only, so a tunnel already shown as reconnecting keeps its start time and check
      // count.
      if (connecting() && !c._reconnectingInPlace) {
        c._reconnectingInPlace = true;
        c._reconnectingSince = scheduler().wallNow();
        c._reconnectChecks = 0;
        c._reconnectWatchArmed = false;
      }
      co_return false;
    }
    if (!connecting()) co_return false;
  }

  // The flag is cleared again because the awaits above gave other code a chance to set it. In the
  // other case a new call means the tunnel is no longer stuck, and stopping would cut that call
  // off.
  if (exhausted) {
    ctx->model().connect._connectInFlight = false;
  } else if (inFlight(*ctx)) {
    engine->trace("connect watchdog: a connect/apply call is running, standing down");
    co_return false;
  }
  const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  kLog.info("⌛ [VPN] Connect timeout ({}s) — forcing disconnect", seconds);
  engine->trace("connect watchdog: stuck " + std::to_string(seconds) + "s, stopping");
  auto& m = ctx->model();
  std::optional<std::string> serviceId = engine->activeServiceId();
  if (!serviceId && m.selection._selectedService) serviceId = m.selection._selectedService->id;
  const std::string wire(wireName(m.connect._selectedProtocol));

  HomeDisconnectArgs stopArgs;
  stopArgs.source = DisconnectSource::app;
  stopArgs.isCurrent = current;
  // After an exhausted call the stop captured at the start is not passed on, and the disconnect
  // goes without it.
  if (!exhausted) stopArgs.capturedStop = stop;
  // The stop can advance the generation and the operation. Adopting both keeps current() true
  // afterwards, which the retry depends on.
  stopArgs.onOwnIntent = adoptIntent;
  stopArgs.onOwnOperation = adoptOperation;
  try {
    const auto stopping = ctx->_disconect(std::move(stopArgs));
    co_await stopping;
  } catch (...) {
    // A cancellation has to reach the caller; any other failure of the stop ends the watch without
    // a retry.
    rethrowIfCancelled();
    co_return false;
  }
  if (!alive) co_return false;
  auto& after = ctx->model();
  after.connect._stuckStopWait = after.connect._connectionWaitSerial;
  // A retry needs a finished stop: if the state is not disconnect by now, nothing is recorded as
  // stuck and no new connect is started.
  if (!current() || after.connect.connectState != ConnectState::disconnect) co_return false;
  ctx->seams().recordStuck(wire, serviceId.value_or(""));
  const auto& selected = after.selection._selectedService;
  const bool retry = !after.connect._watchdogRetried && selected &&
                     engine->canConnect(*selected, after.connect._selectedProtocol);
  ctx->seams().connectStuck(wire, after.follow._reconnectingSeconds, retry, serviceId, seconds);
  if (!retry) co_return false;
  // Set before the answer, so that if the second attempt sticks too, the next watch reads true
  // here, stops it and returns false.
  after.connect._watchdogRetried = true;
  engine->trace("connect watchdog: one retry after a clean stop");
  co_return true;
}

}  // namespace quelvo

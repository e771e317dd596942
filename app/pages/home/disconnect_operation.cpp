/*
 * Carries one stop of the tunnel from the request to a settled button. What a stop needs after its
 * first wait lives in a Run that its steps share, because the page may be disposed while the stop
 * is still running. Control goes from issuing the stop, with a side watch that can release the
 * button early, through a status read and, if the tunnel still reads up, a bounded wait, to a
 * closing step that may start a queued reconnect. Waits are followed by a fresh ownership check
 * before the button changes, so a stop that a newer operation has overtaken leaves the display
 * alone.
 */
#include "pages/home/disconnect_operation.h"

#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/home/home_account_owner.h"
#include "pages/home/home_page.h"
#include "pages/home/main_control_state.h"
#include "services/my_api/call_support.h"
#include "services/my_api/my_api.h"
#include "services/my_api/state_error.h"
#include "services/my_vpn/stores/vpn_desired_state.h"

namespace quelvo {
namespace {

constexpr Logger kDisconnectOperationLog("Disconnect");
// Upper bound for the engine's own wait after a captured stop; a stop of home's own polls in
// rounds instead.
constexpr auto kCapturedStopWait = std::chrono::seconds(15);
inline constexpr const char* kCapturedStopNotConfirmed = "Autofix original stop not confirmed";

// Splits stops asked for by a person from those the app issues itself. Only the former can be
// recorded as a stuck connect; the others leave the session eligible for resume.
bool customerStop(DisconnectSource source) {
  return source == DisconnectSource::user || source == DisconnectSource::oskel ||
         source == DisconnectSource::cli;
}

// Adapts a yes/no owner check to the engine's test type. The optional it returns is always filled,
// so the engine gets a definite answer each time it asks.
TunnelTest asTunnelTest(OwnerCheck check) {
  return [check = std::move(check)] { return std::optional<bool>(holds(check)); };
}

}  // namespace

// Shared by the stop, its early-release watch and the steps after it, so it outlives whichever of
// them ends first.
struct DisconnectOperation::Run {
  Run(HomeContext& context, HomeDisconnectArgs a)
      : ctx(&context), alive(context.alive()), engine(context.enginePtr()), args(std::move(a)) {}

  // Valid only while alive holds; test that before following the pointer after a wait.
  HomeContext* ctx;
  Alive alive;
  // Held by shared ownership, so status reads and traces still work once the page is gone.
  std::shared_ptr<HomeEngine> engine;
  HomeDisconnectArgs args;
  bool throwOnUnconfirmed = false;
  HomeErrorOriginPtr origin;
  // Its member initializers take the snapshot, so the Run has to be built before the first wait or
  // it would capture a later account.
  HomeAccountOwner account;
  ConnectState priorState = ConnectState::disconnect;
  std::string serviceId;
  std::string protocol;
  bool stuckConnect = false;
  // The two counters as this stop left them. If it raised the operation from 7 to 8 and a connect
  // then makes it 9, owned() turns false and the late result is dropped.
  int64_t operation = 0;
  int64_t generation = 0;
  bool stopped = false;
  // Set after success and failure alike; it is what ends the early-release watch.
  bool stopFinished = false;
  // The button already shows off, so a later unknown reading or a failed stop must not bring the
  // old state back.
  bool releasedEarly = false;
  std::exception_ptr stopError;

  // Covers the account and the caller's check but neither the page nor the counters; owned() adds
  // those.
  bool stopCurrent() const { return account.current() && holds(args.isCurrent); }
  bool countersMoved() const {
    return ctx->model().connect._connectOperation != operation ||
           engine->connectGeneration() != generation;
  }
  // The page first: the counters live in it.
  bool owned() const { return bool(alive) && stopCurrent() && !countersMoved(); }
  void trace(const std::string& text) const { engine->trace(text); }
};

Task<void> DisconnectOperation::_disconect(HomeDisconnectArgs args) {
  return _disconnectIssued(std::move(args), false);
}

// Nothing suspends between here and the await on the stop, so the snapshot, the new operation
// number and the disconnecting state appear as one step to other work on this thread. The error
// origin is taken first, which ties an error shown much later to the session that asked for the
// stop.
Task<void> DisconnectOperation::_disconnectIssued(HomeDisconnectArgs args,
                                                  bool throwOnUnconfirmed) {
  auto origin = HomeErrorOrigin::capture();
  if (!holds(args.isCurrent)) co_return;
  HomeContext* ctx = &ctx_;
  auto& m = ctx->model();
  // A stop without an owner check counts as a user action. This has to be read before args is
  // moved into the Run.
  if (!args.isCurrent) ++m.connect._userActionSerial;
  auto run = std::make_shared<Run>(*ctx, std::move(args));
  run->throwOnUnconfirmed = throwOnUnconfirmed;
  run->origin = origin;
  run->priorState = m.connect.connectState;
  const auto& selected = m.selection._selectedService;
  run->serviceId = run->engine->activeServiceId().value_or(selected ? selected->id : "");
  run->protocol = std::string(wireName(m.connect._selectedProtocol));
  const DisconnectSource source = run->args.source;
  const auto& since = m.connect._connectingSince;
  // Needs the connecting start time, which is cleared just below. With a limit of 10 seconds, a
  // customer's stop after 12 seconds of connecting counts as stuck, and one after 9 seconds does
  // not.
  run->stuckConnect = customerStop(source) && run->priorState == ConnectState::connecting &&
                      since && scheduler().wallNow() - *since >= kStuckConnectAge;
  m.connect._connectingSince.reset();
  if (!customerStop(source) && VpnDesiredState::serviceId()) {
    VpnDesiredState::setSessionResumeEligible(true);
  }
  // Taking a new number disowns whatever connect or stop was running; the flags cleared below
  // belonged to it.
  run->operation = ++m.connect._connectOperation;
  if (run->args.onOwnOperation) run->args.onOwnOperation(run->operation);
  m.connect._connectInFlight = false;
  m.connect._reconnectingInPlace = false;
  m.connect._tunnelDropped = false;
  m.connect._reconnectAfterDisconnect = false;
  m.connect._ownConnectPending = false;

  run->trace("disconnect requested, state=" +
             std::string(connectStateName(m.connect.connectState)));
  ctx->_clearTunnelHealthSnackBar();
  _stopTunnelPoll();
  ctx->rebuild([&] {
    ctx->setConnectState(ConnectState::disconnecting);
    m.connect._connectPressed = false;
  });

  const bool captured = bool(run->args.capturedStop);
  Task<bool> stopping;
  // A stop that throws before it returns a task is turned into a failed task, so both kinds of
  // failure arrive at the one await below and the generation is still read in between.
  try {
    stopping = captured ? run->args.capturedStop()
                        : run->engine->stop(source, run->args.keepReconnectHold);
  } catch (...) {
    Completer<bool> failed;
    failed.completeError(std::current_exception());
    stopping = failed.future();
  }
  // Read after the call, so a step the stop has already made in the generation counts as its own
  // and does not look like a newer intent.
  run->generation = run->engine->connectGeneration();
  if (run->args.onOwnIntent) run->args.onOwnIntent(run->generation);

  // Captured, autofix and check-reconnect stops get no early release; their button waits for the
  // stop itself to finish.
  if (!captured && source != DisconnectSource::autofix &&
      source != DisconnectSource::checkReconnect) {
    // The watch calls this straight after checking owned(), with no wait in between, which is why
    // the context may be used here.
    auto onDown = [run] {
      run->releasedEarly = true;
      run->trace("disconnect: tunnel already down, button released before the stop finished");
      run->ctx->rebuild([&] {
        run->ctx->setConnectState(ConnectState::disconnect);
        run->ctx->model().connect._connectPressed = false;
      });
    };
    spawn(_releaseWhenTunnelDown([run] { return run->owned(); }, onDown,
                                 [run] { return !run->stopFinished; }),
          "home early release");
  }

  try {
    run->stopped = co_await stopping;
  } catch (...) {
    // Cancellation passes straight through instead of being stored as a failed stop, so neither
    // the follow-up nor the closing runs for it.
    rethrowIfCancelled();
    run->stopError = std::current_exception();
  }
  run->stopFinished = true;

  // Kept aside so that the closing still clears the queued reconnect; it is rethrown at the end.
  std::exception_ptr failure;
  try {
    const auto after = captured ? afterCapturedStop(run) : afterOwnStop(run);
    co_await after;
  } catch (...) {
    failure = std::current_exception();
  }

  // Closing, also after a failure.
  if (run->alive) {
    auto& c = ctx->model().connect;
    // Leaves the engine generation out on purpose of the count: the wait may have issued a second
    // stop and moved it past the Run's value, and that stop still belongs to this operation.
    const bool settled = run->stopCurrent() && c._connectOperation == run->operation &&
                         c.connectState == ConnectState::disconnect;
    // The flag was cleared when this stop began, so it is true only if it was set meanwhile. Read
    // it before the reset below.
    const bool queued =
        c._reconnectAfterDisconnect && source == DisconnectSource::user && !captured && settled;
    c._reconnectAfterDisconnect = false;
    if (run->stuckConnect && !queued && settled) {
      ctx->seams().recordStuck(run->protocol, run->serviceId);
    }
    if (queued) {
      run->trace("button: starting queued reconnect after disconnect completed");
      HomeConnectArgs again;
      again.userInitiated = true;
      // Spawned, not awaited, so the disconnect completes without waiting for the new connect.
      spawn(ctx->_connect(std::move(again)), "home queued reconnect");
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// Settles the button after a stop of home's own. A failed stop is not rethrown from here: it ends
// in a trace, in off when the tunnel reads down, or in the unconfirmed error.
Task<void> DisconnectOperation::afterOwnStop(std::shared_ptr<Run> run) {
  HomeContext* ctx = run->ctx;
  auto mapped = [run, ctx](TunnelStatus status) {
    ctx->rebuild([&] {
      ctx->setConnectState(connectStateFor(status).value_or(ConnectState::disconnect));
      ctx->model().connect._connectPressed = false;
    });
  };
  if (!run->stopError) {
    if (!run->owned()) co_return;
    const auto scan = run->engine->readStatus(true, asTunnelTest([run] { return run->owned(); }));
    const TunnelStatus status = co_await scan;
    if (!run->owned()) co_return;
    // An unreadable status is decided by what is already known: an early release stands, a stop
    // confirmed by the engine counts as off, and anything else is reported as unconfirmed.
    if (status == TunnelStatus::unknown) {
      if (run->releasedEarly) co_return;
      if (run->stopped) {
        run->trace("disconnect: stop confirmed by its engine, status scan unknown");
        mapped(TunnelStatus::disconnected);
      } else {
        run->trace("disconnect: VPN stop observation unavailable");
        showUnconfirmedStop(run);
      }
      co_return;
    }
    mapped(status);
    if (status == TunnelStatus::disconnected) co_return;
    DisconnectionWaitArgs wait;
    // Passes stopCurrent rather than owned, because the wait may stop the tunnel again and move
    // the generation, which would make owned() false. The wait checks the page and the counters
    // itself.
    wait.isCurrent = [run] { return run->stopCurrent(); };
    wait.keepReconnectHold = run->args.keepReconnectHold;
    wait.onOwnIntent = run->args.onOwnIntent;
    wait.stopped = run->stopped;
    wait.throwOnUnconfirmed = run->throwOnUnconfirmed;
    const auto waiting = ctx->_waitForDisconnection(run->args.source, std::move(wait));
    co_await waiting;
    co_return;
  }
  // The stop failed.
  if (run->releasedEarly) {
    run->trace("disconnect: stop finished with " + call_support::errorText(run->stopError) +
               " after the tunnel was already down");
    co_return;
  }
  const auto scan = run->engine->readStatus(true, asTunnelTest([run] { return run->owned(); }));
  const TunnelStatus status = co_await scan;
  if (!run->owned()) co_return;
  if (status == TunnelStatus::disconnected) {
    run->trace("disconnect: stop threw (" + call_support::errorText(run->stopError) +
               "), but tunnel is already down");
    mapped(status);
  } else {
    showUnconfirmedStop(run);
  }
}

// Unlike a stop of home's own, a captured one reports failure to its caller by throwing. The throw
// for a failed or refused stop happens even when ownership is lost; only the message on the page
// depends on it.
Task<void> DisconnectOperation::afterCapturedStop(std::shared_ptr<Run> run) {
  HomeContext* ctx = run->ctx;
  if (run->stopError) {
    if (run->owned()) showUnconfirmedStop(run);
    std::rethrow_exception(run->stopError);
  }
  if (!run->stopped) {
    if (run->owned()) showUnconfirmedStop(run);
    throw StateError(kCapturedStopNotConfirmed);
  }
  if (!run->owned()) co_return;
  const auto observation = asTunnelTest([run] { return run->owned(); });
  const auto scan = run->engine->readStatus(true, observation);
  const TunnelStatus status = co_await scan;
  if (!run->owned()) co_return;
  if (status == TunnelStatus::unknown) {
    run->trace("disconnect: stop confirmed by its engine, status scan unknown");
    ctx->rebuild([&] { ctx->setConnectState(ConnectState::disconnect); });
    co_return;
  }
  // The mapping is an optional that is dereferenced here, so unknown has to be sorted out above.
  ctx->rebuild([&] { ctx->setConnectState(*connectStateFor(status)); });
  if (status == TunnelStatus::disconnected) co_return;
  const auto waiting = run->engine->waitUntilDisconnected(kCapturedStopWait, observation);
  const bool down = co_await waiting;
  if (!run->owned()) co_return;
  bool confirmed = false;
  // The wait's answer alone is not enough: a second reading must also say disconnected. A tunnel
  // that came back in between therefore ends as unconfirmed.
  if (down) {
    const auto again = run->engine->readStatus(true, observation);
    confirmed = co_await again == TunnelStatus::disconnected;
    if (!run->owned()) co_return;
  }
  if (!confirmed) {
    showUnconfirmedStop(run);
    throw StateError(kCapturedStopNotConfirmed);
  }
  ctx->rebuild([&] { ctx->setConnectState(ConnectState::disconnect); });
}

// Puts back the state from before the press. A stop pressed while connected shows connected again,
// with the error beside it. A stop made for a switch uses the switch's own message key.
void DisconnectOperation::showUnconfirmedStop(const std::shared_ptr<Run>& run) {
  if (!run->owned()) return;
  HomeContext* ctx = run->ctx;
  ctx->rebuild([&] {
    auto& m = ctx->model();
    ctx->setConnectState(run->priorState);
    std::string text;
    if (run->args.source == DisconnectSource::switching) {
      m.error._tunnelDownSinceStopFailed = false;
      text = tr(m.error._switchStopFailedKey);
    } else {
      text = tr("disconnect_stop_unconfirmed");
    }
    ctx->_setHomeError(std::move(text), run->origin);
  });
}

// Polls until the tunnel reads down, for at most kDisconnectWaitRounds rounds, each starting with
// a sleep. It takes no operation number of its own but adopts the current one, so a newer
// operation ends it quietly.
Task<void> DisconnectOperation::_waitForDisconnection(DisconnectSource source,
                                                      DisconnectionWaitArgs args) {
  HomeContext* ctx = &ctx_;
  const Alive alive = ctx->alive();
  auto origin = HomeErrorOrigin::capture();
  if (!alive || !holds(args.isCurrent)) co_return;
  auto engine = ctx->enginePtr();
  const int64_t operation = ctx->model().connect._connectOperation;
  int64_t generation = engine->connectGeneration();
  bool stopped = args.stopped;
  auto owned = [&] {
    return holds(args.isCurrent) && bool(alive) &&
           ctx->model().connect._connectOperation == operation &&
           engine->connectGeneration() == generation;
  };
  const TunnelTest test = asTunnelTest(args.isCurrent);
  for (int round = 0; round < kDisconnectWaitRounds; ++round) {
    co_await sleep(HomePage::disconnectReleasePollInterval);
    if (!owned()) co_return;
    const auto read = engine->readStatus(true, test);
    const TunnelStatus status = co_await read;
    if (!owned()) co_return;
    if (status != TunnelStatus::unknown) {
      ctx->rebuild([&] { ctx->setConnectState(*connectStateFor(status)); });
      if (status == TunnelStatus::disconnected) {
        kDisconnectOperationLog.debug("✅ [VPN] Disconnection status finalized: {}",
                                      toString(status));
        co_return;
      }
      if (status == TunnelStatus::connected) {
        // Up again: stop it once more and follow the new stop.
        const auto again = engine->stop(source, args.keepReconnectHold);
        const int64_t next = engine->connectGeneration();
        if (args.onOwnIntent) args.onOwnIntent(next);
        stopped = co_await again;
        // Compared with next, since the local generation still holds the old value and owned()
        // would fail here. It is adopted only once the second stop has returned.
        if (!holds(args.isCurrent) || !alive || engine->connectGeneration() != next) co_return;
        generation = next;
      }
      continue;
    }
    // An unknown reading is followed by a second, plain read only if the engine confirmed the
    // stop. Without that confirmation the loop keeps polling.
    if (!stopped) continue;
    const auto plain = engine->readStatus(false, test);
    const TunnelStatus confirmed = co_await plain;
    if (!owned()) co_return;
    if (confirmed == TunnelStatus::disconnected) {
      ctx->rebuild([&] { ctx->setConnectState(ConnectState::disconnect); });
      kDisconnectOperationLog.debug(
          "✅ [VPN] Disconnection status finalized after engine confirmation: {}",
          toString(confirmed));
      co_return;
    }
  }
  // The rounds ran out. Only the error is set; the button keeps the state of the last usable
  // reading.
  if (owned()) {
    engine->trace("disconnect: VPN stop observation unavailable after poll");
    ctx->rebuild([&] {
      auto& e = ctx->model().error;
      std::string text;
      if (source == DisconnectSource::switching) {
        e._tunnelDownSinceStopFailed = false;
        text = tr(e._switchStopFailedKey);
      } else {
        text = tr("disconnect_stop_unconfirmed");
      }
      ctx->_setHomeError(std::move(text), origin);
    });
  }
  if (args.throwOnUnconfirmed) throw StateError("VPN stop observation unavailable");
}

// Has no round limit: it ends when the stop finishes, ownership is lost or the tunnel reads down.
// The engine is taken before the first sleep because the page may be gone afterwards.
Task<void> DisconnectOperation::_releaseWhenTunnelDown(OwnerCheck observationCurrent,
                                                       std::function<void()> onDown,
                                                       OwnerCheck stopRunning) {
  auto engine = ctx_.enginePtr();
  const TunnelTest test = asTunnelTest(observationCurrent);
  for (;;) {
    co_await sleep(HomePage::disconnectReleasePollInterval);
    if (!stopRunning() || !observationCurrent()) co_return;
    TunnelStatus status = TunnelStatus::unknown;
    try {
      const auto read = engine->readStatus(true, test);
      status = co_await read;
    } catch (...) {
      // Apart from cancellation, a failed read counts as no answer and the next round tries again.
      rethrowIfCancelled();
      continue;
    }
    // Checked again because the stop may have finished during the read; from then on the button
    // belongs to the steps after the stop.
    if (!stopRunning() || !observationCurrent()) co_return;
    if (status == TunnelStatus::disconnected) {
      onDown();
      co_return;
    }
  }
}

void DisconnectOperation::_stopTunnelPoll() {
  auto& c = ctx_.model().connect;
  c._tunnelPollTimer.cancel();
  c._networkCheckTimer.cancel();
  // A check of the stopped tunnel has nothing left to report to.
  ctx_.model().follow._networkCheck.reset();
}

}  // namespace quelvo

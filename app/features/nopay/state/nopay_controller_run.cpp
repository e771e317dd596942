// The running session: housekeeping and the periodic refresh, extension, stop, the end of a
// session with its post-end work, acknowledgement and close, and the views the screens read.
#include <algorithm>

#include "features/nopay/api/nopay_observed_api.h"
#include "features/nopay/checks/nopay_checks.h"
#include "features/nopay/events/nopay_events.h"
#include "features/nopay/identity/nopay_trial_store.h"
#include "features/nopay/models/nopay_answer.h"
#include "features/nopay/pick/nopay_picker.h"
#include "features/nopay/state/nopay_controller.h"
#include "features/nopay/state/nopay_logged_try.h"
#include "foundation/cancellation.h"
#include "foundation/log.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {
namespace {

constexpr Logger kNopayControllerRunLog("nopay");

// Cancels and forgets a timer. An empty pointer is accepted, so callers need not check whether the
// timer was ever set.
void nopayControllerRunCancel(NopayCancelPtr& timer) {
  if (timer) timer->cancel();
  timer.reset();
}

}  // namespace

// Moves the state forward by the local clock, so a session can end here without any answer from
// the server. Only the step into ended calls _onEnded, which keeps the end handling from running
// again on later ticks; its argument is false when no session was known before.
void NopayController::_housekeeping() {
  if (disposed_) return;
  const NopayState old = state_;
  const NopayState next = NopayMachine::tick(old, parts_.clock.now());
  if (!(next == old)) {
    _setState(next);
    if (next.phase == NopayPhase::ended && old.phase != NopayPhase::ended) {
      _onEnded(old.phase != NopayPhase::none);
    }
  }
  if (disposed_) return;
  if (state_.phase == NopayPhase::active || state_.phase == NopayPhase::paused) {
    // Only ticks in the active or paused phase count towards the refresh: the 120th such tick asks
    // the server and the count starts again from zero.
    if (++housekeepingCount_ >= kRefreshEveryTicks) {
      housekeepingCount_ = 0;
      spawn(refreshStatus(), "nopay status refresh");
    }
  }
}

// Asks the server for the status and applies it only if the question still fits. The trial id and
// the credentials are noted before the wait, because a stop, a clear or a new trial may replace
// them meanwhile.
Task<void> NopayController::refreshStatus(std::function<void(const TrialStatus&)> onAccepted) {
  const auto credentials = parts_.store.credentials();
  if (!credentials) co_return;
  const Alive alive = guard_.token();
  const auto trialId = state_.trialId;
  const auto stillIssued = [this, trialId, credentials] {
    return state_.trialId == trialId && parts_.store.credentials() == credentials;
  };
  Task<NopayAnswer<TrialStatus>> asking =
      nopayAnswerOf<TrialStatus>([this] { return parts_.api.status(); });
  const NopayAnswer<TrialStatus> answer = co_await asking;
  if (!alive || disposed_) co_return;
  if (answer.error) {
    // An error that belongs to replaced credentials is dropped; passed on, it could end or clear a
    // trial it has nothing to do with.
    if (stillIssued()) _fail(*answer.error);
    co_return;
  }
  const std::optional<TrialStatus>& status = answer.value;
  // The answer must also name the trial of the credentials it was asked with. Otherwise it is
  // ignored and onAccepted is not called.
  if (!stillIssued() || status->trialId != credentials->trialId) co_return;
  _apply(*status);
  if (onAccepted) onAccepted(*status);
}

// Lets the state machine decide what an error means for the session. An unauthorized answer also
// drops the stored trial and the timers, since its credentials no longer serve. If the error ended
// the session, the usual end handling follows, once per end.
void NopayController::_fail(const NopayError& error) {
  if (disposed_) return;
  const NopayState old = state_;
  _setState(NopayMachine::onError(old, error, parts_.clock.now()));
  if (error.code() == NopayErrorCode::unauthorized) {
    spawn(parts_.store.clear(), "nopay clear trial");
    NopayCorrelation::clear();
    _stopTimers();
  }
  if (state_.phase == NopayPhase::ended && old.phase != NopayPhase::ended) {
    _onEnded(old.phase != NopayPhase::none);
  }
}

// Three results are possible: empty when there are no credentials or the controller went away, a
// thrown NopayError when the server refused, and an outcome when the time was granted. The trial
// id is taken before the request so that the answer can be matched against it.
Task<std::optional<NopayController::ExtendOutcome>> NopayController::extend() {
  if (!parts_.store.credentials()) co_return std::nullopt;
  const Alive alive = guard_.token();
  const int64_t trialId = parts_.store.cached()->trialId;
  Task<NopayAnswer<NopayExtend>> asking =
      nopayAnswerOf<NopayExtend>([this] { return parts_.api.extend(NopayExtendRequest{}); });
  const NopayAnswer<NopayExtend> extended = co_await asking;
  const std::optional<NopayExtend>& answer = extended.value;
  const std::optional<NopayError>& error = extended.error;
  if (error) {
    // This refusal suggests that the local state is behind the server, so the status is refreshed
    // first. The caller still receives the original error afterwards.
    if (alive && !disposed_ && error->code() == NopayErrorCode::hasService) {
      Task<void> refreshing = refreshStatus();
      co_await refreshing;
    }
    throw *error;
  }
  if (!alive || disposed_) co_return std::nullopt;
  const auto held = parts_.store.credentials();
  // An answer for another trial, or one that arrives after the credentials changed, must not touch
  // the thresholds or the state. The caller sees it as unauthorized.
  if (answer->status.trialId != trialId || !held || held->trialId != trialId) {
    throw NopayError(NopayErrorCode::unauthorized);
  }
  // The server granted the time: it is applied before the tunnel hears of it, so a failed push
  // cannot lose the extension here.
  thresholds_ = answer->warnAtS;
  _apply(answer->status);
  ExtendOutcome outcome{*answer, nullptr};
  // Without a deadline in the answer the tunnel is not told anything. A failed push travels in the
  // outcome instead of being thrown, so the caller can tell it from a refused extension; a
  // cancellation is still rethrown.
  if (answer->deadlineMs) {
    try {
      Task<void> pushing = parts_.native.setTrialDeadline(*answer->deadlineMs);
      co_await pushing;
    } catch (...) {
      rethrowIfCancelled();
      outcome.pushFailure = std::current_exception();
    }
  }
  co_return outcome;
}

// The result matters to _endWork, which measures the network only after a successful stop.
// stopTrial ignores it and goes on to the server either way.
Task<bool> NopayController::_stopTunnel() {
  return nopayTryLogged("trial tunnel stop", [this] { return parts_.native.stopTrial(); });
}

Task<void> NopayController::stopTrial(NopayStopReason reason) {
  const Alive alive = guard_.token();
  // An early stop (a payment seen at launch) must not be lost to a store not yet read.
  if (!parts_.store.loaded()) {
    Task<std::optional<NopayStoredTrial>> loading = parts_.store.load();
    co_await loading;
    if (!alive || disposed_) co_return;
  }
  if (!parts_.store.cached()) co_return;
  // A stop during a start also cancels the picker, so that it does not go on choosing a server for
  // a trial being closed.
  if (busy_ == NopayBusy::starting || busy_ == NopayBusy::picking) parts_.picker.cancel();
  _setBusy(NopayBusy::stopping);
  std::exception_ptr failure;
  try {
    // The tunnel is stopped before the server is asked, so a slow answer of up to 15 seconds does
    // not keep it up. A paid stop leaves the tunnel alone here.
    if (reason != NopayStopReason::paid) {
      Task<bool> stopping = _stopTunnel();
      co_await stopping;
      if (!alive) co_return;
    }
    std::optional<NopayError> error;
    try {
      Task<NopayStopResult> asking = parts_.api.stop(reason);
      Task<std::optional<NopayStopResult>> limited =
          withTimeout(std::move(asking), std::chrono::duration_cast<Duration>(stopServerBudget));
      const auto answer = co_await limited;
      // Running out of time becomes an ordinary NopayError and takes the same path as a refusal by
      // the server.
      if (!answer) throw NopayError(NopayErrorCode::timeout);
      if (alive) _apply(answer->status);
    } catch (const NopayError& e) {
      error = e;
    }
    if (!alive) co_return;
    // The user's stop counts even when the server could not be told. If _fail leaves the phase
    // short of ended, the end is set locally and its follow-up work is started.
    if (error) {
      _fail(*error);
      if (state_.phase != NopayPhase::ended) {
        _setState(NopayMachine::onLocalEnd(state_, NopayEndReason::stopped, parts_.clock.now()));
        _onEnded(true);
      }
    }
  } catch (...) {
    // Kept until busy_ is back to none; rethrown at once, it would leave the controller marked as
    // stopping.
    failure = std::current_exception();
  }
  if (alive) _setBusy(NopayBusy::none);
  if (failure) std::rethrow_exception(failure);
}

// Common entry for an end, whoever noticed it. It silences timers and checks, then either declares
// the end work done at once or hands it to _endWork. Callers must call it only on the step into
// ended.
void NopayController::_onEnded(bool wasRunning) {
  if (disposed_) return;
  _stopTimers();
  parts_.checks.finish();
  parts_.events.mode = NopayEventMode::idle;
  spawn(parts_.events.flushNow(), "nopay flush");
  NopayCorrelation::clear();
  const bool paid = state_.endReason == NopayEndReason::paid;
  // A paid end hands the tunnel over to the service: nothing is stopped.
  Task<bool> stopping = paid ? readyTask(true) : _stopTunnel();
  // With no session running before, or after a payment, there is no closed tunnel to measure, so
  // the attempt waits only for endClosed_.
  if (!wasRunning || paid) {
    endWorkDone_ = true;
    return;
  }
  const auto& stored = parts_.store.cached();
  spawn(_endWork(std::move(stopping), endGeneration_,
                 stored ? std::optional<int64_t>(stored->trialId) : std::nullopt),
        "nopay end work");
}

Task<void> NopayController::_endWork(Task<bool> stopping, uint64_t generation,
                                     std::optional<int64_t> trialId) {
  const Alive alive = guard_.token();
  const bool stopped = co_await stopping;
  // The wait may outlast this end. A different generation or phase means that the work belongs to
  // an earlier session and must not set flags for the current one.
  if (!alive || disposed_ || endGeneration_ != generation || state_.phase != NopayPhase::ended) {
    co_return;
  }
  // The post-end check is skipped when the tunnel did not stop, since it would not measure the
  // plain network. The work still counts as done, or the attempt could never be closed.
  if (!stopped) {
    endWorkDone_ = true;
    _endAttemptWhenDue();
    co_return;
  }
  postEndTimer_ = scheduler_.once(kPostEndDelay, [this, alive, generation, trialId] {
    if (!alive) return;
    spawn(_postEndFired(generation, trialId), "nopay post-end");
  });
}

// Runs the delayed check at most once per trial by claiming a mark in the ledger. A refused claim
// skips the check but still completes the end work. Without a trial id there is nothing to claim
// and the check runs. The conditions are tested again after each wait.
Task<void> NopayController::_postEndFired(uint64_t generation, std::optional<int64_t> trialId) {
  const Alive alive = guard_.token();
  const auto current = [this, alive, generation] {
    return alive && !disposed_ && endGeneration_ == generation && state_.phase == NopayPhase::ended;
  };
  if (!current()) co_return;
  bool run = true;
  if (trialId) {
    Task<bool> claiming = ledger_.claim(*trialId, NopayEndMark::postEndNet);
    run = co_await claiming;
    if (!current()) co_return;
  }
  if (run) {
    Task<bool> checking =
        nopayTryLogged("post-end check", [this] { return parts_.postEndNet.run(); });
    co_await checking;
    if (!current()) co_return;
  }
  endWorkDone_ = true;
  _endAttemptWhenDue();
}

// Reports a tunnel that had already stopped by itself when the app came back, and may still
// measure the network after it. An unknown tunnel state, an active tunnel, another stopper or a
// missing trial id ends it quietly.
Task<void> NopayController::_reportNativeEnd(std::optional<int64_t> trialId) {
  const Alive alive = guard_.token();
  NopayTunnelState tunnel;
  try {
    Task<NopayTunnelState> asking = parts_.native.trialState();
    tunnel = co_await asking;
  } catch (const std::exception& e) {
    kNopayControllerRunLog.debug("tunnel state unknown: {}", e.what());
    co_return;
  }
  if (!alive || disposed_ || tunnel.active || !nopaySelfStopBy(tunnel.stoppedBy) || !trialId) {
    co_return;
  }
  Task<bool> claimingStop = ledger_.claim(*trialId, NopayEndMark::selfStopped);
  const bool first = co_await claimingStop;
  if (!alive || disposed_) co_return;
  if (first) _log("nopay_tunnel_self_stopped", {{"left_sec", 0}, {"by", *tunnel.stoppedBy}});
  if (!tunnel.stoppedAtMs || state_.endReason == NopayEndReason::paid) co_return;
  const int64_t ageMs = wallNowMs() - *tunnel.stoppedAtMs;
  // A negative age means that the wall clock was set back; one above 30 minutes is too old for the
  // measurement to say anything about this end.
  if (ageMs < 0 || ageMs > kNativeEndMaxAgeMs) co_return;
  Task<bool> claimingCheck = ledger_.claim(*trialId, NopayEndMark::postEndNet);
  const bool run = co_await claimingCheck;
  if (!alive || disposed_ || !run) co_return;
  // Reopens the end work, so that the attempt is not closed before the measurement is logged.
  endWorkDone_ = false;
  // Waits only for what is left of three seconds after the stop: a stop 1200 ms ago gives 1800 ms,
  // one 10 seconds ago gives 0.
  const auto wait = std::max<int64_t>(0, 3000 - ageMs);
  nopayControllerRunCancel(nativeEndTimer_);
  nativeEndTimer_ = scheduler_.once(Duration(wait), [this, alive] {
    if (!alive || disposed_) return;
    spawn(_postEndMeasurement(), "nopay post-end");
  });
}

// Claims nothing itself, because _reportNativeEnd took the postEndNet mark before setting the
// timer.
Task<void> NopayController::_postEndMeasurement() {
  const Alive alive = guard_.token();
  Task<bool> checking =
      nopayTryLogged("post-end check", [this] { return parts_.postEndNet.run(); });
  co_await checking;
  if (!alive || disposed_) co_return;
  endWorkDone_ = true;
  _endAttemptWhenDue();
}

Task<void> NopayController::endSeen() {
  if (!parts_.store.credentials()) co_return;
  const Alive alive = guard_.token();
  Task<NopayAnswer<TrialStatus>> asking =
      nopayAnswerOf<TrialStatus>([this] { return parts_.api.endSeen(); });
  const NopayAnswer<TrialStatus> answer = co_await asking;
  if (!alive || disposed_) co_return;
  if (answer.error) {
    _fail(*answer.error);
    co_return;
  }
  const std::optional<TrialStatus>& status = answer.value;
  _apply(*status);
  // The stored trial is needed while a bonus is available or the card stays open, so it is cleared
  // only when neither holds.
  if (state_.phase == NopayPhase::ended && !status->bonusAvailable) {
    if (!keepCardOpen()) {
      Task<void> clearing = _clearStoredTrial("stored");
      co_await clearing;
      if (!alive || disposed_) co_return;
    }
    NopayCorrelation::clear();
  }
  endClosed_ = true;
  _endAttemptWhenDue();
}

Task<void> NopayController::closeEnded() {
  if (state_.phase != NopayPhase::ended) co_return;
  const Alive alive = guard_.token();
  // The server is told only if its last status says the end is unseen. A failure is logged and
  // does not keep the card from closing.
  if (parts_.store.credentials() && state_.status && state_.status->endedUnseen) {
    Task<bool> telling = nopayTryLogged("end-seen", [this] { return parts_.api.endSeen(); });
    co_await telling;
    if (!alive || disposed_) co_return;
  }
  Task<void> clearing = _clearStoredTrial("stored");
  co_await clearing;
  if (!alive || disposed_) co_return;
  NopayCorrelation::clear();
  endClosed_ = true;
  // Closing does not wait for a pending post-end check, so its half is marked done to let the
  // attempt end now.
  endWorkDone_ = true;
  _endAttemptWhenDue();
  _stopTimers();
  _setState(NopayState::initial());
}

Task<void> NopayController::onResume() {
  const Alive alive = guard_.token();
  parts_.checks.holdAfterResume();
  spawn(_refreshDoorsFromDns(), "nopay door refresh");
  if (!parts_.store.loaded() || !parts_.store.cached()) co_return;
  // Read before the refresh, because an unauthorized answer clears the store and the id would be
  // lost for the report below.
  const int64_t trialId = parts_.store.cached()->trialId;
  Task<void> refreshing = refreshStatus();
  co_await refreshing;
  if (!alive || disposed_) co_return;
  if ((state_.phase == NopayPhase::active || state_.phase == NopayPhase::paused) &&
      state_.expiresAt) {
    countdown_.update(*state_.expiresAt, thresholds_);
    co_return;
  }
  if (state_.phase == NopayPhase::ended) {
    Task<void> reporting = _reportNativeEnd(trialId);
    co_await reporting;
  }
}

Task<void> NopayController::_clearStoredTrial(const char* which) {
  try {
    Task<void> clearing = parts_.store.clear();
    co_await clearing;
  } catch (const std::exception& e) {
    kNopayControllerRunLog.debug("{} trial not cleared: {}", which, e.what());
  }
}

// The end work and the closing of the card can finish in either order. Both paths call this, and
// the attempt ends only with the second one.
void NopayController::_endAttemptWhenDue() {
  if (endWorkDone_ && endClosed_) parts_.events.endAttempt();
}

void NopayController::_stopTimers() {
  _dropPostEnd();
  countdown_.stop();
  nopayControllerRunCancel(housekeepingTimer_);
  nopayControllerRunCancel(syncTimer_);
}

std::optional<int64_t> NopayController::remainingSeconds() const {
  return NopayMachine::remainingSeconds(state_, parts_.clock.now());
}

bool NopayController::bonusWindowOpen() const {
  return NopayMachine::bonusWindowOpen(state_, parts_.clock.now());
}

// Tells whether the ended trial may still be offered to the user: it must have connected, have
// ended by expiry, stop or traffic cap, and still be within the bonus window.
bool NopayController::keepCardOpen() const {
  if (state_.phase != NopayPhase::ended || !state_.trialId || !state_.endReason) return false;
  const auto reason = *state_.endReason;
  if (reason != NopayEndReason::expired && reason != NopayEndReason::stopped &&
      reason != NopayEndReason::trafficCap) {
    return false;
  }
  if (!state_.status || !state_.status->connectedAt) return false;
  std::optional<ServerTime> end = state_.endedAt;
  // The earlier of the two moments starts the window. With an end noted at 12:05 and an expiry at
  // 12:00, it counts from 12:00. With neither known, the card stays open.
  if (state_.status->expiresAt && (!end || *state_.status->expiresAt < *end)) {
    end = state_.status->expiresAt;
  }
  if (!end) return true;
  return parts_.clock.now() < *end + NopayMachine::kBonusWindow;
}

void NopayController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  _stopTimers();
  // _stopTimers leaves this timer alone, so it needs its own cancel here.
  nopayControllerRunCancel(nativeEndTimer_);
  countdown_.dispose();
  parts_.checks.dispose();
  tunnelSubscription_.reset();
  _closeWarnings();
}

}  // namespace quelvo

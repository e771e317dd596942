// The controller's second half: applying a solution, carrying the reconnect home runs for it, the
// traffic verdict, the forced stop of a stuck tunnel, the tunnel's restore and disposal.
#include "features/autofix/autofix_controller.h"
#include "features/autofix/autofix_events.h"
#include "features/autofix/autofix_trigger.h"
#include "foundation/cancellation.h"
#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/autofix_api.h"
#include "services/my_api/reconnect_hold.h"

namespace quelvo {

namespace {

constexpr Logger kApplyLog("autofix");

// The same word goes into the telemetry event and the server feedback, so both tell one story
// about a run. An empty verdict is kept apart from false: no answer is not proof of dead traffic.
std::string outcomeOf(const std::optional<bool>& verdict) {
  if (!verdict) return "unknown";
  return *verdict ? "alive" : "dead";
}

// any_cast on a pointer matches the exact stored type and gives null otherwise, so int and int64_t
// each need a try. An empty value or another type gives no details.
std::optional<int64_t> applyDetails(const std::any& details) {
  if (const auto* v = std::any_cast<int64_t>(&details)) return *v;
  if (const auto* v = std::any_cast<int>(&details)) return *v;
  return std::nullopt;
}

// A yes from one of home's operations: none given, no answer within `limit` or a failure is a no.
Task<bool> autofixYesWithin(std::function<Task<bool>()> ask, Duration limit) {
  bool yes = false;
  try {
    if (ask) {
      auto asking = withTimeout(ask(), limit);
      // withTimeout gives an empty optional when the limit passes, which value_or turns into a no.
      yes = (co_await asking).value_or(false);
    }
  } catch (...) {
    // Cancellation has to leave this catch-all, or a cancelled caller would carry on as if the
    // answer had been no.
    rethrowIfCancelled();
    yes = false;
  }
  co_return yes;
}

}  // namespace

void AutofixController::apply(int64_t choice) {
  if (disposed_ || !isCurrentAccount()) return;
  auto self = shared_from_this();
  // The lambda holds self, so the controller outlives the page's own reference until _apply takes
  // its own.
  spawn(ReconnectHold::bypassCheck([self, choice] { return self->_apply(choice); }),
        "autofix apply");
}

void AutofixController::connectWhenReady(bool userAsked) {
  if (disposed_ || !isCurrentAccount()) return;
  auto self = shared_from_this();
  spawn(
      ReconnectHold::bypassCheck([self, userAsked] { return self->_connectWhenReady(userAsked); }),
      "autofix connect");
}

void AutofixController::stopAndReconnect() {
  if (disposed_ || !isCurrentAccount()) return;
  auto self = shared_from_this();
  spawn(ReconnectHold::bypassCheck([self] { return self->_stopAndReconnect(); }),
        "autofix stop and reconnect");
}

Task<void> AutofixController::_checkout(std::optional<AutofixPurchase> purchase) {
  _set(AutofixPhase::checkout);
  // The phase is already set here, so the page shows the checkout even when there is nothing to
  // open.
  if (!purchase || !callbacks_.checkout) co_return;
  auto opening = callbacks_.checkout(std::move(*purchase));
  try {
    co_await opening;
  } catch (...) {
    rethrowIfCancelled();
  }
}

Task<void> AutofixController::_apply(int64_t choice) {
  auto self = shared_from_this();
  if (disposed_ || !isCurrentAccount() || !state_) co_return;
  const std::optional<AutofixSolution> solution = option(choice);
  if (!solution) co_return;
  // The run, attempt and fix ids are copied before the first co_await, because a newer run may
  // replace the members while this one waits. The copied run number is later compared to tell
  // whether this run still owns the page state.
  const int64_t run = run_;
  const std::optional<std::string> attemptId = attemptId_;
  const std::string fixId = state_->fixId;
  choice_ = choice;
  error_.reset();
  // From here on restoreIfNeeded returns early, even if the server refuses the solution.
  carried_ = true;
  event("autofix_apply_clicked", {{"choice", choice}}, solution->kind);
  _set(AutofixPhase::applying);

  // A purchase offer with a negative index goes straight to the checkout without asking the server
  // to apply anything. A missing purchase becomes an empty one here, so home's checkout is still
  // called.
  if (solution->index < 0 && solution->kind == AutofixKind::splitBuy) {
    auto opening = _checkout(solution->purchase.value_or(AutofixPurchase{}));
    co_await opening;
    co_return;
  }

  // A negative index falls back to the position the user picked: choice 2 with index -1 sends 2,
  // while choice 2 with index 5 sends 5.
  const int64_t index = solution->index < 0 ? choice : solution->index;
  auto applying = AutofixApi::applyAutofix(serviceId_, fixId, index, scope_, attemptId);
  const auto applied = co_await applying;
  if (!_runCurrent(run)) co_return;
  if (!applied.isSuccess() || !applied.value()) {
    _fail(applied.code(), applyDetails(applied.details()));
    co_return;
  }
  AutofixNext next = applied.value()->next;
  // Without a protocol name there is nothing to switch to, so the step becomes a plain reconnect.
  if (next == AutofixNext::localProtocol && solution->protocol.empty())
    next = AutofixNext::reconnect;

  if (next == AutofixNext::checkout) {
    auto opening = _checkout(solution->purchase);
    co_await opening;
    co_return;
  }
  // A next step that needs no reconnect leaves the verdict empty, which ends as "unknown" and the
  // unconfirmed phase.
  std::optional<bool> verdict;
  bool timedOut = false;
  if (next == AutofixNext::reconnect || next == AutofixNext::localProtocol) {
    _set(AutofixPhase::reconnecting);
    std::function<Task<std::optional<bool>>()> operation;
    if (next == AutofixNext::localProtocol) {
      const std::string protocol = solution->protocol;
      auto reconnect = callbacks_.reconnectWithProtocol;
      operation = [reconnect, protocol] {
        if (!reconnect) return readyTask(std::optional<bool>());
        return reconnect(protocol);
      };
    } else {
      operation = callbacks_.reconnectForSolution;
    }
    auto carrying = _carry(operation);
    const Carried carried = co_await carrying;
    // A reconnect that ran out of time counts as dead traffic, not as unknown.
    verdict = carried.timedOut ? std::optional<bool>(false) : carried.verdict;
    timedOut = carried.timedOut;
  }
  _finishTraffic(verdict, attemptId, fixId, run, solution->kind, timedOut);
}

// Runs one reconnect under its own generation number and waits at most kAutofixReconnectLimit for
// it. A missing operation or a failure gives an empty verdict; only the time limit sets timedOut.
Task<AutofixController::Carried> AutofixController::_carry(
    std::function<Task<std::optional<bool>>()> operation) {
  auto self = shared_from_this();
  const int64_t generation = ++reconnectGeneration_;
  wantedGeneration_ = generation;
  unknownReason_.reset();
  Carried carried;
  try {
    if (operation) {
      auto reconnecting = withTimeout(operation(), kAutofixReconnectLimit);
      // The optional is nested: the outer one is empty on timeout, the inner one when home
      // answered without a verdict.
      auto answer = co_await reconnecting;
      if (answer) {
        carried.verdict = *answer;
      } else {
        carried.timedOut = true;
      }
    }
  } catch (...) {
    rethrowIfCancelled();
    carried.verdict.reset();
  }
  if (carried.timedOut) {
    kApplyLog.warn("reconnect gave no verdict in 300s: abandoned");
    // Moving the generation on makes reconnectWanted() false for the abandoned operation: with 4
    // wanted, the counter becomes 5 until the next _carry sets both to 6. If a later reconnect has
    // already begun, the counter is left alone so that one stays wanted.
    if (reconnectGeneration_ == generation) ++reconnectGeneration_;
  }
  co_return carried;
}

Task<void> AutofixController::_connectWhenReady(bool userAsked) {
  auto self = shared_from_this();
  if (disposed_ || !isCurrentAccount()) co_return;
  const int64_t run = run_;
  const std::optional<std::string> fixId =
      state_ ? std::optional<std::string>(state_->fixId) : std::nullopt;
  const std::optional<std::string> attemptId = attemptId_;
  carried_ = true;
  error_.reset();
  _set(AutofixPhase::reconnecting);
  // When the user asked, traffic that already works settles the run without a reconnect. A failed
  // or late check counts as not alive and goes on to reconnect.
  if (userAsked) {
    auto asking = autofixYesWithin(callbacks_.aliveNow, kAutofixAliveCheckLimit);
    const bool alive = co_await asking;
    if (alive) {
      _finishTraffic(true, attemptId, fixId, run, std::nullopt, false);
      co_return;
    }
  }
  auto carrying = _carry(callbacks_.reconnectWhenReady);
  const Carried carried = co_await carrying;
  _finishTraffic(carried.timedOut ? std::optional<bool>(false) : carried.verdict, attemptId, fixId,
                 run, std::nullopt, carried.timedOut);
}

void AutofixController::_finishTraffic(std::optional<bool> verdict,
                                       std::optional<std::string> attemptId,
                                       std::optional<std::string> fixId, int64_t run,
                                       std::optional<AutofixKind> kind, bool timedOut) {
  // The event and the feedback go out before the run check, so an overtaken run still reports its
  // outcome under its own ids. Only the current run may go on to change the error and the phase.
  if (!isCurrentAccount()) return;
  const std::string outcome = outcomeOf(verdict);
  const char* name = !verdict   ? "autofix_traffic_unknown"
                     : *verdict ? "autofix_traffic_ok"
                                : "autofix_traffic_still_dead";
  TelemetryProps props = {{"outcome", outcome}};
  if (attemptId) props["attempt_id"] = *attemptId;
  if (timedOut) {
    props["reason"] = "reconnect_timeout";
    props["waited_sec"] =
        std::chrono::duration_cast<std::chrono::seconds>(kAutofixReconnectLimit).count();
  } else if (!verdict && unknownReason_) {
    props["reason"] = *unknownReason_;
  }
  AutofixEventArgs args;
  args.accountOwner = accountOwner_;
  args.accountRevision = accountRevision_;
  args.fixId = fixId;
  args.kind = kind;
  AutofixEvents::send(name, props, serviceId_, args);
  if (fixId && !fixId->empty()) {
    // Feedback is spawned, not awaited, so the page's verdict doesn't wait for the server.
    spawn(AutofixApi::autofixFeedback(serviceId_, *fixId, scope_, attemptId, outcome),
          "autofix feedback");
  }
  if (!_runCurrent(run)) return;
  if (verdict == true) AutofixTrigger::resolved(serviceId_);
  if (timedOut) {
    error_ = "reconnect_timeout";
  } else {
    error_.reset();
  }
  _set(!verdict   ? AutofixPhase::unconfirmed
       : *verdict ? AutofixPhase::done
                  : AutofixPhase::notHelped);
}

Task<void> AutofixController::_stopAndReconnect() {
  auto self = shared_from_this();
  if (disposed_ || !isCurrentAccount()) co_return;
  // Taking a new run number makes earlier work still waiting fail its _runCurrent check, so it
  // can't overwrite the phases set here.
  const int64_t run = ++run_;
  deviceReport_.reset();
  _set(AutofixPhase::forceStopping);
  auto stopping = autofixYesWithin(callbacks_.forceStop, kAutofixForceStopLimit);
  const bool stopped = co_await stopping;
  if (!_runCurrent(run)) co_return;
  kApplyLog.info("stop and reconnect: stopped={}", stopped ? "true" : "false");
  if (!stopped) {
    stopFailed_ = true;
    event("autofix_network_checked", {{"step", "force_stop"}, {"stopped", false}});
    _set(AutofixPhase::tunnelStuck);
    co_return;
  }
  // The facts were measured before the stop and no longer describe the device. Without them
  // restoreIfNeeded asks offForCheck instead.
  networkFacts_.reset();
  _set(AutofixPhase::reconnecting);
  auto carrying = _carry(callbacks_.reconnectForSolution);
  const Carried carried = co_await carrying;
  if (!_runCurrent(run)) co_return;
  const std::optional<bool> traffic =
      carried.timedOut ? std::optional<bool>(false) : carried.verdict;
  kApplyLog.info("stop and reconnect: traffic={}",
                 traffic ? (*traffic ? "true" : "false") : "null");
  nlohmann::ordered_json extra = {{"step", "force_stop"}, {"stopped", true}};
  if (traffic) extra["traffic"] = *traffic;
  event("autofix_network_checked", extra);
  if (traffic == true) {
    carried_ = true;
    _set(AutofixPhase::done);
    co_return;
  }
  // Dead or unknown traffic after the forced stop starts the whole flow again from the
  // measurements.
  auto restarting = _start();
  co_await restarting;
}

// Brings the tunnel back at most once, and only if it was up before the check and no apply or
// reconnect has taken it over.
Task<void> AutofixController::restoreIfNeeded() {
  auto self = shared_from_this();
  if (!isCurrentAccount() || carried_ || restored_) co_return;
  bool wasUp = false;
  if (networkFacts_) {
    wasUp = networkFacts_->wasConnected;
  } else if (callbacks_.offForCheck) {
    wasUp = callbacks_.offForCheck();
  }
  if (!wasUp) co_return;
  const bool deadTunnel = networkFacts_ && networkFacts_->tunnel == false;
  // A tunnel measured as dead stays off, unless the server found everything in order.
  if (deadTunnel && !serverAllOk()) co_return;
  // Set before the wait, so a second call during the restore does nothing; a failed restore isn't
  // tried again either.
  restored_ = true;
  try {
    if (callbacks_.restore) {
      auto restoring = callbacks_.restore();
      co_await restoring;
    }
  } catch (...) {
    rethrowIfCancelled();
    kApplyLog.warn("restore failed: {}", describeCurrentException().logLine());
  }
}

// Running work isn't cancelled here: its coroutines hold their own reference, and _set ignores
// them once disposed_ is true. The phase at closing picks the reported reason, so it is read
// before the flag changes.
void AutofixController::dispose() {
  if (disposed_) return;
  if (isWaitingPhase(phase_)) {
    _operation("cancelled_locally");
  } else if (phase_ == AutofixPhase::applying || phase_ == AutofixPhase::reconnecting ||
             phase_ == AutofixPhase::checkout) {
    _operation("view_closed_continuing");
  } else {
    _operation("view_closed");
  }
  disposed_ = true;
}

}  // namespace quelvo

/*
 * Runs a pause as a start request, periodic beats and an end request, and passes the returned
 * statuses to onStatus_. cause marks the pause as held, and _stopBeats() clears it together with
 * the timer. Each coroutine takes a token from guard_ before it waits, and touches no member
 * afterwards if the token says the object is gone. onStatus_ and isForeground_ must be callable;
 * onError_ may be empty.
 */
#include "features/nopay/flow_b/nopay_b_pauser.h"

#include <utility>

#include "features/nopay/models/nopay_error.h"
#include "foundation/cancellation.h"

namespace quelvo {

bool nopayBeatsIn(LifecycleState state) {
  return state == LifecycleState::resumed || state == LifecycleState::inactive;
}

NopayBPauser::NopayBPauser(Send send, std::function<void(const TrialStatus&)> onStatus,
                           std::function<bool()> isForeground,
                           std::function<void(std::string)> onError)
    : send_(std::move(send)),
      onStatus_(std::move(onStatus)),
      isForeground_(std::move(isForeground)),
      onError_(std::move(onError)) {}

// The timer callback holds this, so the timer must be cancelled here; no pauseEnd is sent.
NopayBPauser::~NopayBPauser() { _stopBeats(); }

void NopayBPauser::report(std::exception_ptr error) {
  std::string code = "exception";
  try {
    std::rethrow_exception(std::move(error));
  } catch (const NopayError& e) {
    code = std::string(nopayWire(e.code()));
  } catch (...) {
  }
  if (onError_) onError_(std::move(code));
}

Task<bool> NopayBPauser::start(NopayHeartbeatCause wanted) {
  if (cause) co_return true;
  // Set before the wait, so a second start() meanwhile sends no request of its own.
  cause = wanted;
  const Alive alive = guard_.token();
  std::exception_ptr failed;
  try {
    auto sent = send_(NopayHeartbeatPhase::pauseStart, wanted);
    const TrialStatus status = co_await sent;
    if (!alive) co_return false;
    onStatus_(status);
  } catch (...) {
    rethrowIfCancelled();
    failed = std::current_exception();
  }
  if (!alive) co_return false;
  if (failed) {
    cause.reset();
    report(failed);
    co_return false;
  }
  if (timer_) timer_->cancel();
  timer_ = scheduler_.periodic(kNopayBeatInterval, [this] { spawn(_beat(), "nopay beat"); });
  co_return true;
}

Task<void> NopayBPauser::_beat() {
  // At most one beat is in flight: a tick during a slow beat is skipped, not queued.
  if (!cause || beating || !isForeground_()) co_return;
  beating = true;
  const Alive alive = guard_.token();
  std::exception_ptr failed;
  try {
    auto sent = send_(NopayHeartbeatPhase::beat, *cause);
    const TrialStatus status = co_await sent;
    if (alive) onStatus_(status);
  } catch (...) {
    failed = std::current_exception();
  }
  if (!alive) co_return;
  // Cleared before a cancellation is rethrown, otherwise later ticks would be skipped.
  beating = false;
  if (!failed) co_return;
  rethrowIfCancelled(failed);
  report(failed);
  try {
    std::rethrow_exception(failed);
  } catch (const NopayError& e) {
    // These two codes end the pause locally; after other reported errors the timer keeps running
    // and the next tick tries again.
    if (e.code() == NopayErrorCode::wrongState || e.code() == NopayErrorCode::expired) _stopBeats();
  } catch (...) {
  }
}

Task<void> NopayBPauser::end() {
  // Copied first because _stopBeats() clears cause. Stopping before the request also keeps new
  // beats from starting while it is under way.
  const std::optional<NopayHeartbeatCause> held = cause;
  _stopBeats();
  if (!held) co_return;
  const Alive alive = guard_.token();
  try {
    auto sent = send_(NopayHeartbeatPhase::pauseEnd, *held);
    const TrialStatus status = co_await sent;
    if (alive) onStatus_(status);
  } catch (...) {
    rethrowIfCancelled();
    if (alive) report(std::current_exception());
  }
}

void NopayBPauser::_stopBeats() {
  if (timer_) timer_->cancel();
  timer_.reset();
  cause.reset();
}

}  // namespace quelvo

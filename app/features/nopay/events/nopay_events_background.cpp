/*
 * Turns a life cycle change away from the foreground into a spawned leaving(), which starts one
 * coroutine and keeps its task in running_. A further change while that task is unfinished shares
 * it instead of starting a second run.
 */
#include "features/nopay/events/nopay_events_background.h"

#include <chrono>
#include <exception>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "widgets/lifecycle.h"

namespace quelvo {

namespace {

constexpr Logger kNopayBackgroundLog("nopay");

Task<void> nopayBackgroundRun(NopayEvents& events) {
  try {
    // A failed write is swallowed here, so that events still queued in memory get their delivery
    // attempt.
    Task<void> writes = events.persisted();
    co_await writes;
  } catch (const std::exception&) {
  }
  Task<void> flushing = events.flushNow();
  co_await flushing;
}

}  // namespace

NopayEventsBackgroundFlush::NopayEventsBackgroundFlush(NopayEvents& events) : events_(events) {}

void NopayEventsBackgroundFlush::attach() {
  if (lifecycle_.active()) return;
  lifecycle_ = appLifecycle().addListener(
      [this](LifecycleState state) { didChangeAppLifecycleState(state); });
}

void NopayEventsBackgroundFlush::didChangeAppLifecycleState(LifecycleState state) {
  if (state == LifecycleState::inactive || state == LifecycleState::hidden ||
      state == LifecycleState::paused) {
    spawn(leaving(), "nopay events background flush");
  }
}

Task<void> NopayEventsBackgroundFlush::leaving() {
  if (running_ && !running_->done()) return *running_;
  // On this desktop there is no extra background time to ask for.
  running_ = [](NopayEvents& events) -> Task<void> {
    // The events come in as a parameter, not a capture: the coroutine outlives the temporary
    // lambda, and captures would die with it.
    try {
      Task<bool> bounded = withTimeout(nopayBackgroundRun(events), std::chrono::seconds(20));
      if (!co_await bounded) kNopayBackgroundLog.debug("background flush gave up after 20 s");
    } catch (const std::exception& e) {
      kNopayBackgroundLog.debug("background flush failed: {}", e.what());
    }
  }(events_);
  return *running_;
}

}  // namespace quelvo

/*
 * Keeps the trial's time as a pair of anchors, a server time and the monotonic reading taken with
 * it, and derives later times from the monotonic distance between them. Timers wrap their action
 * in a flag shared with the cancel handle. The countdown asks the clock for the seconds left on
 * each tick, so a re-anchored clock shows up at the next tick without restarting the timer.
 */
#include "features/nopay/state/nopay_clock.h"

#include <algorithm>
#include <functional>

namespace quelvo {

namespace {

using std::chrono::microseconds;

class NopayTimerCancel : public NopayCancel {
 public:
  NopayTimerCancel(TimerHandle handle, std::shared_ptr<bool> live)
      : handle_(std::move(handle)), live_(std::move(live)) {}
  ~NopayTimerCancel() override = default;
  void cancel() override {
    *live_ = false;
    // The flag is cleared first, so an action the scheduler has already queued finds it false and
    // does nothing.
    handle_.cancel();
  }

 private:
  TimerHandle handle_;
  std::shared_ptr<bool> live_;
};

// The action runs only while its handle has not been cancelled.
std::function<void()> nopayClockGuarded(std::shared_ptr<bool> live, std::function<void()> action) {
  return [live = std::move(live), action = std::move(action)] {
    if (*live) action();
  };
}

std::vector<int64_t> nopayClockLargestFirst(std::vector<int64_t> thresholds) {
  std::sort(thresholds.begin(), thresholds.end(), std::greater<>());
  return thresholds;
}

}  // namespace

NopayClock::NopayClock()
    : anchorMono_(scheduler().now()), anchorServer_(nopayServerTimeOfUtc(scheduler().wallNow())) {}

ServerTime NopayClock::now() const {
  return anchorServer_ + std::chrono::duration_cast<microseconds>(scheduler().now() - anchorMono_);
}

microseconds NopayClock::monotonic() const {
  return std::chrono::duration_cast<microseconds>(scheduler().now().time_since_epoch());
}

void NopayClock::observe(microseconds roundTrip, ServerTime serverNow) {
  // Until the first sample the anchor is only the device's wall clock, so even a slow answer is
  // taken then.
  if (synced_ && roundTrip > kNopayClockMaxRoundTrip) return;
  anchorMono_ = scheduler().now();
  // Takes the answer as stamped halfway through the trip: with a 300 ms round trip, 150 ms is
  // added to the server's time.
  anchorServer_ = serverNow + microseconds(roundTrip.count() / 2);
  synced_ = true;
}

int64_t NopayClock::secondsUntil(ServerTime instant) const {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(instant - now()).count();
  // Rounds up from milliseconds: 1001 ms gives 2 and 1 ms gives 1, so zero is not reported while a
  // whole millisecond remains.
  return ms > 0 ? (ms + 999) / 1000 : 0;
}

NopayCancelPtr RealNopayScheduler::periodic(Duration period, std::function<void()> action) const {
  auto live = std::make_shared<bool>(true);
  TimerHandle handle = scheduler().periodic(period, nopayClockGuarded(live, std::move(action)));
  return std::make_unique<NopayTimerCancel>(std::move(handle), std::move(live));
}

NopayCancelPtr RealNopayScheduler::once(Duration delay, std::function<void()> action) const {
  auto live = std::make_shared<bool>(true);
  TimerHandle handle = scheduler().after(delay, nopayClockGuarded(live, std::move(action)));
  return std::make_unique<NopayTimerCancel>(std::move(handle), std::move(live));
}

NopayCountdown::NopayCountdown(const NopayClock& clock, OnWarning onWarning)
    : clock_(clock), onWarning_(std::move(onWarning)) {}

NopayCountdown::~NopayCountdown() { dispose(); }

void NopayCountdown::start(ServerTime deadline, std::vector<int64_t> thresholds) {
  stop();
  deadline_ = deadline;
  thresholds_ = nopayClockLargestFirst(std::move(thresholds));
  fired_.clear();
  done_ = false;
  // The timer has to exist before the first tick. With a deadline already past, tick() sets done_
  // and stops the timer; in the other order the timer would start afterwards and nothing would
  // stop it, as done_ is already set.
  startTimer();
  tick();
}

void NopayCountdown::update(ServerTime deadline, std::vector<int64_t> thresholds) {
  deadline_ = deadline;
  if (!thresholds.empty()) thresholds_ = nopayClockLargestFirst(std::move(thresholds));
  done_ = false;
  const int64_t left = clock_.secondsUntil(deadline);
  // With 120 and 60 both reported and 90 seconds left after the move, 60 is forgotten and can be
  // reported again, while 120 stays reported.
  std::erase_if(fired_, [left](int64_t t) { return t < left; });
  if (!timer_) startTimer();
  tick();
}

void NopayCountdown::stop() {
  // Cancelled before it is released, because the handle's own destructor does not clear the live
  // flag.
  if (timer_) timer_->cancel();
  timer_.reset();
}

void NopayCountdown::dispose() {
  stop();
  deadline_.reset();
}

void NopayCountdown::startTimer() {
  timer_ = scheduler_.periodic(std::chrono::seconds(1), [this] { tick(); });
}

void NopayCountdown::tick() {
  if (!deadline_) return;
  const int64_t left = clock_.secondsUntil(*deadline_);
  if (left > 0) {
    std::optional<int64_t> smallest;
    for (int64_t t : thresholds_) {
      // Crossing several thresholds at once marks them all but reports one: with 120 and 60 held
      // and 50 seconds left at the first tick, both are marked and 60 is reported.
      if (t >= left && !fired_.contains(t)) {
        fired_.insert(t);
        smallest = t;  // the list runs largest first, so the last one is the smallest
      }
    }
    if (smallest && onWarning_) onWarning_(*smallest);
    return;
  }
  if (!done_) {
    done_ = true;
    stop();
  }
}

}  // namespace quelvo

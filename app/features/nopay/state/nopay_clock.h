#pragma once
// The trial's time: a clock anchored to the trial backend's answers and carried forward by the
// process's monotonic clock (a change of the device's wall clock does not move it), the trial's
// timers with cancel handles, and the one-second countdown of a running session that reports
// the warning thresholds it crosses.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "features/nopay/models/nopay_json.h"
#include "foundation/scheduler.h"

namespace quelvo {

// Answers slower than this do not re-anchor a synced clock.
inline constexpr std::chrono::microseconds kNopayClockMaxRoundTrip{8'000'000};

class NopayClock {
 public:
  // Anchored to the device's wall clock, read once, here.
  NopayClock();

  ServerTime now() const;
  // The process's monotonic reading, for elapsed times (round trips, budgets, waits).
  std::chrono::microseconds monotonic() const;
  // Re-anchors to an answer: server now plus half the round trip. The first sample always
  // counts; later ones only with a round trip of at most 8 s. No smoothing: `now` may step back.
  void observe(std::chrono::microseconds roundTrip, ServerTime serverNow);
  // Whole seconds until the instant, a started second counting whole; never negative.
  int64_t secondsUntil(ServerTime instant) const;
  bool synced() const { return synced_; }

 private:
  MonoTime anchorMono_;
  ServerTime anchorServer_;
  bool synced_ = false;
};

class NopayCancel {
 public:
  virtual ~NopayCancel() = default;
  // Idempotent; the action never runs after it returns.
  virtual void cancel() = 0;
};
using NopayCancelPtr = std::unique_ptr<NopayCancel>;

// The trial's timers over the process-wide scheduler.
class RealNopayScheduler {
 public:
  // Every period, the first after one period.
  NopayCancelPtr periodic(Duration period, std::function<void()> action) const;
  NopayCancelPtr once(Duration delay, std::function<void()> action) const;
};

class NopayCountdown {
 public:
  using OnWarning = std::function<void(int64_t threshold)>;
  NopayCountdown(const NopayClock& clock, OnWarning onWarning);
  ~NopayCountdown();
  NopayCountdown(const NopayCountdown&) = delete;
  NopayCountdown& operator=(const NopayCountdown&) = delete;

  // Counts towards a new deadline, with nothing reported yet.
  void start(ServerTime deadline, std::vector<int64_t> thresholds);
  // Moves the deadline: thresholds below the seconds now left become due again; an empty list
  // keeps the thresholds held. Restarts a countdown that stopped at zero.
  void update(ServerTime deadline, std::vector<int64_t> thresholds);
  void stop();
  void dispose();

  bool running() const { return timer_ != nullptr; }
  bool done() const { return done_; }
  const std::vector<int64_t>& thresholds() const { return thresholds_; }

 private:
  void tick();
  void startTimer();

  const NopayClock& clock_;
  RealNopayScheduler scheduler_;
  OnWarning onWarning_;
  std::optional<ServerTime> deadline_;
  std::vector<int64_t> thresholds_{120, 60};  // largest first
  std::set<int64_t> fired_;
  NopayCancelPtr timer_;
  bool done_ = false;
};

}  // namespace quelvo

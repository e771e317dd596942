#pragma once
// The time accounting of one pick, all of it on the process's monotonic clock: the time used
// since the start answer, less the time spent in the background, in the plan dialog and in
// permission prompts; the whole budget left and a phase's share of it.
#include <chrono>
#include <optional>

#include "foundation/scheduler.h"

namespace quelvo {

class NopayClock;

inline constexpr std::chrono::microseconds kNopayPickMinLeft = std::chrono::seconds(3);
inline constexpr std::chrono::microseconds kNopayPickFirstTryBudget = std::chrono::seconds(15);

class NopayPickBudget {
 public:
  using Us = std::chrono::microseconds;

  // The clock must outlive this object.
  explicit NopayPickBudget(const NopayClock& clock) : clock_(clock) {}

  // A new run: nothing excluded yet; a running pause counts from now on.
  void reset(Us startedAt, Duration total);
  Us now() const;

  void exclude(Us d);
  // Starts a pause unless one runs; returns its start.
  Us pause();
  // Ends a running pause, its time excluded.
  void resume();
  bool paused() const { return pausedSince_.has_value(); }

  Us excludedNow() const;
  Us used() const;
  // May be negative.
  Us totalLeft() const;

  struct Phase {
    Us start{0};
    Us excludedAtStart{0};
    Duration budget{0};
  };
  Phase beginPhase(Duration budget) const;
  // The phase's budget less what it used, never more than the total left.
  Us phaseLeft(const Phase& phase) const;
  // A try before any attempt record gets at least the first-try budget.
  static Us tryBudget(Us left, bool anyRecord);

 private:
  const NopayClock& clock_;
  Us startedAt_{0};
  Duration total_{0};
  Us excluded_{0};
  std::optional<Us> pausedSince_;
};

}  // namespace quelvo

#pragma once
// Time for the client's deadlines and timers. Production uses the real clock (timers on a
// thread of their own); tests use ManualClock, whose advance() fires due timers at once.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace quelvovpn::base {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Timer {
 public:
  virtual ~Timer() = default;
  // Stops the timer; answers false when it already fired.
  virtual bool cancel() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SteadyTime now() const = 0;
  virtual WallTime wallNow() const = 0;
  // Calls fn once at `at` (from another thread, or from advance() for a manual clock).
  virtual std::shared_ptr<Timer> at(SteadyTime at, std::function<void()> fn) = 0;
};

Clock& realClock();

class ManualClock : public Clock {
 public:
  ManualClock();
  SteadyTime now() const override;
  WallTime wallNow() const override;
  std::shared_ptr<Timer> at(SteadyTime at, std::function<void()> fn) override;

  // Moves both clocks forward and fires every timer that is due, in time order.
  void advance(std::chrono::nanoseconds d);
  void setWall(WallTime t);
  // Time passed since the clock was made.
  std::chrono::nanoseconds elapsed() const;

 private:
  struct Entry;
  mutable std::mutex mu_;
  SteadyTime start_;
  SteadyTime now_;
  WallTime wall_;
  std::multimap<SteadyTime, std::shared_ptr<Entry>> timers_;
};

}  // namespace quelvovpn::base

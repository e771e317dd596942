#pragma once
// All time goes through one Scheduler: production uses GLib timeouts on the main context, tests a
// FakeScheduler whose advance() fires due timers in time order.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/task.h"

namespace quelvo {

using Duration = std::chrono::milliseconds;
using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

namespace detail {
struct TimerRecord {
  bool cancelled = false;
  bool fired = false;  // set once for one-shot timers
  std::function<void()> cancelHook;
};
}  // namespace detail

// A copyable handle on a timer. cancel() is idempotent and safe after the timer fired.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<detail::TimerRecord> record) : record_(std::move(record)) {}
  void cancel();
  bool active() const { return record_ && !record_->cancelled && !record_->fired; }

 private:
  std::shared_ptr<detail::TimerRecord> record_;
};

// Cancels its timer when it ends or is replaced.
class ScopedTimer {
 public:
  ScopedTimer() = default;
  ScopedTimer(TimerHandle handle) : handle_(std::move(handle)) {}  // NOLINT: implicit by design
  ~ScopedTimer() { handle_.cancel(); }
  ScopedTimer(ScopedTimer&& o) noexcept : handle_(std::move(o.handle_)) { o.handle_ = {}; }
  ScopedTimer& operator=(ScopedTimer&& o) noexcept {
    if (this != &o) {
      handle_.cancel();
      handle_ = std::move(o.handle_);
      o.handle_ = {};
    }
    return *this;
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;
  void cancel() { handle_.cancel(); }
  bool active() const { return handle_.active(); }

 private:
  TimerHandle handle_;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Runs fn once after d (a zero or negative d: on the next loop pass).
  virtual TimerHandle after(Duration d, std::function<void()> fn) = 0;
  // Runs fn every d until cancelled.
  virtual TimerHandle periodic(Duration d, std::function<void()> fn) = 0;
  // Runs fn on the next pass of the loop.
  virtual void post(std::function<void()> fn) { after(Duration::zero(), std::move(fn)); }
  virtual MonoTime now() const = 0;
  virtual WallTime wallNow() const = 0;
};

// The process-wide scheduler (GLib main context unless a test installed another).
Scheduler& scheduler();

class ScopedScheduler {
 public:
  explicit ScopedScheduler(Scheduler& s);
  ~ScopedScheduler();
  ScopedScheduler(const ScopedScheduler&) = delete;
  ScopedScheduler& operator=(const ScopedScheduler&) = delete;

 private:
  Scheduler* previous_;
};

class GlibScheduler : public Scheduler {
 public:
  TimerHandle after(Duration d, std::function<void()> fn) override;
  TimerHandle periodic(Duration d, std::function<void()> fn) override;
  MonoTime now() const override;
  WallTime wallNow() const override;
};

// Deterministic time for tests. Monotonic time starts at an arbitrary fixed point; the wall clock
// at 2026-01-01T00:00:00Z unless set, and can jump apart from the monotonic clock.
class FakeScheduler : public Scheduler {
 public:
  FakeScheduler();
  ~FakeScheduler() override;

  TimerHandle after(Duration d, std::function<void()> fn) override;
  TimerHandle periodic(Duration d, std::function<void()> fn) override;
  MonoTime now() const override { return now_; }
  WallTime wallNow() const override;

  // Moves time forward by d, firing every timer due on the way in time order and draining the
  // microtasks after each one.
  void advance(Duration d);
  // Runs the microtasks and every timer due now, until nothing is left to do at this instant.
  void runUntilIdle();
  void setWallClock(WallTime t);
  void jumpWallClock(Duration d);
  size_t pendingTimers() const;
  // The time until the next timer, if any.
  std::optional<Duration> nextTimerIn() const;

 private:
  struct Entry;
  bool fireNext(MonoTime limit);
  MonoTime now_;
  WallTime wallBase_;
  MonoTime monoBase_;
  uint64_t seq_ = 0;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A FakeScheduler installed as the process-wide scheduler for its lifetime.
class ScopedFakeScheduler : public FakeScheduler {
 public:
  ScopedFakeScheduler() : scope_(*this) {}

 private:
  ScopedScheduler scope_;
};

// Suspends for d on the current scheduler.
Task<void> sleep(Duration d);

// Answers the task's result, or nothing at the limit; the inner task keeps running either way.
// The inner task's callback holds it weakly: the task is alive while its callbacks run, and a
// strong hold would be a cycle for an inner task that never ends.
template <class T>
Task<std::optional<T>> withTimeout(Task<T> task, Duration limit) {
  Completer<std::optional<T>> out;
  // A finished task answers now: its done callback would run later, when the caller's only handle
  // (moved in here) and with it the state may be gone.
  if (task.done()) {
    try {
      out.complete(std::optional<T>(task.get()));
    } catch (...) {
      out.completeError(std::current_exception());
    }
    return out.future();
  }
  TimerHandle timer = scheduler().after(limit, [out] { out.complete(std::nullopt); });
  std::weak_ptr<detail::TaskState<T>> inner = task.state();
  task.onDone([out, inner, timer]() mutable {
    timer.cancel();
    auto state = inner.lock();
    if (out.isCompleted() || !state) return;
    try {
      out.complete(std::optional<T>(Task<T>(state).get()));
    } catch (...) {
      out.completeError(std::current_exception());
    }
  });
  return out.future();
}

// For Task<void>: true when it finished within the limit.
Task<bool> withTimeout(Task<void> task, Duration limit);

// Iterates the default GLib main context (real I/O) until pred holds or the real-time limit passes.
// For tests that drive real sockets while time itself is fake.
bool runMainLoopUntil(const std::function<bool()>& pred,
                      std::chrono::milliseconds realLimit = std::chrono::seconds(10));

}  // namespace quelvo

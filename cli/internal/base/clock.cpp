#include "internal/base/clock.h"

#include <condition_variable>
#include <thread>

namespace quelvovpn::base {
namespace {

// One detached thread per timer: the client arms only a handful per run.
class RealTimer : public Timer, public std::enable_shared_from_this<RealTimer> {
 public:
  explicit RealTimer(std::function<void()> fn) : fn_(std::move(fn)) {}

  void start(SteadyTime at) {
    auto self = shared_from_this();
    std::thread([self, at] {
      std::unique_lock lock(self->mu_);
      self->cv_.wait_until(lock, at, [&] { return self->cancelled_; });
      if (self->cancelled_) return;
      self->fired_ = true;
      auto fn = std::move(self->fn_);
      lock.unlock();
      fn();
    }).detach();
  }

  bool cancel() override {
    std::lock_guard lock(mu_);
    if (fired_) return false;
    cancelled_ = true;
    fn_ = nullptr;
    cv_.notify_all();
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool cancelled_ = false;
  bool fired_ = false;
  std::function<void()> fn_;
};

class RealClock : public Clock {
 public:
  SteadyTime now() const override { return std::chrono::steady_clock::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }
  std::shared_ptr<Timer> at(SteadyTime at, std::function<void()> fn) override {
    auto t = std::make_shared<RealTimer>(std::move(fn));
    t->start(at);
    return t;
  }
};

}  // namespace

Clock& realClock() {
  static RealClock clock;
  return clock;
}

struct ManualClock::Entry : Timer {
  std::mutex mu;
  bool done = false;
  std::function<void()> fn;
  bool cancel() override {
    std::lock_guard lock(mu);
    if (done) return false;
    done = true;
    fn = nullptr;
    return true;
  }
  std::function<void()> take() {
    std::lock_guard lock(mu);
    if (done) return nullptr;
    done = true;
    return std::move(fn);
  }
};

ManualClock::ManualClock()
    : start_(std::chrono::steady_clock::time_point() + std::chrono::hours(1)),
      now_(start_),
      wall_(std::chrono::sys_days(std::chrono::year(2026) / 1 / 1) + std::chrono::hours(12)) {}

SteadyTime ManualClock::now() const {
  std::lock_guard lock(mu_);
  return now_;
}

WallTime ManualClock::wallNow() const {
  std::lock_guard lock(mu_);
  return wall_;
}

std::chrono::nanoseconds ManualClock::elapsed() const {
  std::lock_guard lock(mu_);
  return now_ - start_;
}

void ManualClock::setWall(WallTime t) {
  std::lock_guard lock(mu_);
  wall_ = t;
}

std::shared_ptr<Timer> ManualClock::at(SteadyTime at, std::function<void()> fn) {
  auto e = std::make_shared<Entry>();
  e->fn = std::move(fn);
  bool due;
  {
    std::lock_guard lock(mu_);
    due = at <= now_;
    if (!due) timers_.emplace(at, e);
  }
  if (due) {
    if (auto f = e->take()) f();
  }
  return e;
}

void ManualClock::advance(std::chrono::nanoseconds d) {
  SteadyTime target;
  {
    std::lock_guard lock(mu_);
    target = now_ + std::chrono::duration_cast<SteadyTime::duration>(d);
  }
  for (;;) {
    std::shared_ptr<Entry> e;
    {
      std::lock_guard lock(mu_);
      auto it = timers_.begin();
      if (it == timers_.end() || it->first > target) {
        wall_ += target - now_;
        now_ = target;
        return;
      }
      wall_ += it->first - now_;
      now_ = it->first;
      e = it->second;
      timers_.erase(it);
    }
    if (auto f = e->take()) f();
  }
}

}  // namespace quelvovpn::base

#include "internal/base/context.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace quelvovpn::base {

const Error ErrCanceled = newError("context canceled");
const Error ErrDeadlineExceeded = newError("context deadline exceeded");

struct Context::State : std::enable_shared_from_this<Context::State> {
  explicit State(Clock& c) : clock(&c) {}
  ~State() {
    if (timer) timer->cancel();
    if (pipe[0] >= 0) close(pipe[0]);
    if (pipe[1] >= 0) close(pipe[1]);
  }

  void end(Error why) {
    std::map<std::uint64_t, std::function<void()>> cbs;
    std::shared_ptr<Timer> t;
    {
      std::lock_guard lock(mu);
      if (err) return;
      err = why;
      cbs.swap(callbacks);
      t = std::move(timer);
      if (pipe[1] >= 0) {
        const char b = 1;
        (void)!::write(pipe[1], &b, 1);
      }
      cv.notify_all();
    }
    if (t) t->cancel();
    parentReg.reset();
    for (auto& [id, fn] : cbs) fn();
  }

  Clock* clock;
  mutable std::mutex mu;
  std::condition_variable cv;
  Error err;
  std::optional<SteadyTime> deadline;
  std::shared_ptr<Timer> timer;
  DoneRegistration parentReg;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, std::function<void()>> callbacks;
  int pipe[2] = {-1, -1};
};

struct DoneRegistration::Impl {
  std::weak_ptr<Context::State> state;
  std::uint64_t id = 0;
  void remove() {
    if (auto s = state.lock()) {
      std::lock_guard lock(s->mu);
      s->callbacks.erase(id);
    }
    state.reset();
  }
};

DoneRegistration& DoneRegistration::operator=(DoneRegistration&& o) noexcept {
  if (this != &o) {
    reset();
    impl_ = std::move(o.impl_);
  }
  return *this;
}

DoneRegistration::~DoneRegistration() { reset(); }

void DoneRegistration::reset() {
  if (impl_) impl_->remove();
  impl_.reset();
}

struct ContextFactory {
  static Context make(std::shared_ptr<Context::State> s) { return Context(std::move(s)); }
  static std::shared_ptr<Context::State> state(const Context& c) { return c.s_; }
};

Context Context::background(Clock& clock) { return Context(std::make_shared<State>(clock)); }

bool Context::done() const {
  std::lock_guard lock(s_->mu);
  return static_cast<bool>(s_->err);
}

Error Context::err() const {
  std::lock_guard lock(s_->mu);
  return s_->err;
}

std::optional<SteadyTime> Context::deadline() const {
  std::lock_guard lock(s_->mu);
  return s_->deadline;
}

Clock& Context::clock() const { return *s_->clock; }

int Context::wakeFd() const {
  std::lock_guard lock(s_->mu);
  if (s_->pipe[0] < 0) {
    if (::pipe2(s_->pipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    if (s_->err) {
      const char b = 1;
      (void)!::write(s_->pipe[1], &b, 1);
    }
  }
  return s_->pipe[0];
}

DoneRegistration Context::onDone(std::function<void()> fn) const {
  DoneRegistration reg;
  {
    std::lock_guard lock(s_->mu);
    if (!s_->err) {
      const auto id = s_->nextId++;
      s_->callbacks.emplace(id, std::move(fn));
      reg.impl_ = std::make_shared<DoneRegistration::Impl>();
      reg.impl_->state = s_;
      reg.impl_->id = id;
      return reg;
    }
  }
  fn();
  return reg;
}

bool Context::sleepFor(std::chrono::nanoseconds d) const {
  auto [timed, cancel] = withTimeout(*this, d);
  timed.wait();
  cancel();
  return !done();
}

void Context::wait() const {
  std::unique_lock lock(s_->mu);
  s_->cv.wait(lock, [&] { return static_cast<bool>(s_->err); });
}

namespace {

CancelContext child(const Context& parent, std::optional<SteadyTime> deadline,
                    Clock* clock = nullptr) {
  auto ps = ContextFactory::state(parent);
  auto s = std::make_shared<Context::State>(clock ? *clock : *ps->clock);
  if (!clock) {
    std::lock_guard lock(ps->mu);
    s->deadline = ps->deadline;  // a parent's deadline on another clock is not comparable
  }
  if (deadline && (!s->deadline || *deadline < *s->deadline)) s->deadline = deadline;
  std::weak_ptr<Context::State> weak = s;
  std::weak_ptr<Context::State> weakParent = ps;
  s->parentReg = parent.onDone([weak, weakParent] {
    auto p = weakParent.lock();
    auto c = weak.lock();
    if (!p || !c) return;
    Error why;
    {
      std::lock_guard lock(p->mu);
      why = p->err;
    }
    c->end(why);
  });
  if (deadline) {
    auto t = s->clock->at(*deadline, [weak] {
      if (auto c = weak.lock()) c->end(ErrDeadlineExceeded);
    });
    std::lock_guard lock(s->mu);
    if (!s->err) s->timer = std::move(t);
  }
  return {ContextFactory::make(s), [weak] {
            if (auto c = weak.lock()) c->end(ErrCanceled);
          }};
}

}  // namespace

CancelContext withCancel(const Context& parent) { return child(parent, std::nullopt); }

CancelContext withDeadline(const Context& parent, SteadyTime deadline) {
  return child(parent, deadline);
}

CancelContext withTimeout(const Context& parent, std::chrono::nanoseconds d, Clock& clock) {
  return child(parent, clock.now() + std::chrono::duration_cast<SteadyTime::duration>(d), &clock);
}

CancelContext withTimeout(const Context& parent, std::chrono::nanoseconds d) {
  return child(parent, parent.clock().now() + std::chrono::duration_cast<SteadyTime::duration>(d));
}

}  // namespace quelvovpn::base

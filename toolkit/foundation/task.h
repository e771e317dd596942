#pragma once
// Task<T>: the eager coroutine every asynchronous flow uses.
//  - Calling an async function runs its body up to the first suspension before the call returns.
//  - The handle is a shared, copyable future: any number of coroutines may await it.
//  - Dropping every handle does not cancel the work; an exception nobody observed is reported.
//  - Awaiters resume from the microtask queue, never re-entrantly inside the completer.
//  - A result that can no longer come (its last Completer dropped uncompleted) fails with
//  BrokenPromise.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/context.h"
#include "foundation/microtask.h"

namespace quelvo {

template <class T = void>
class Task;

// The failure of a task whose result can no longer come: its last Completer was destroyed
// uncompleted (a dropped callback, a fake scheduler ended with its timer pending, whenAny of
// nothing). Not a std::exception on purpose: the world that was to answer is gone, so a handler
// that retries or goes on after an ordinary failure must not catch it; it ends the waiting
// coroutines.
class BrokenPromise {
 public:
  const char* what() const noexcept { return "broken promise: the result can no longer come"; }
};

namespace detail {

template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct TaskState {
  std::optional<Stored<T>> value;
  std::exception_ptr error;
  bool completed = false;
  bool observed = false;
  std::string tag;
  std::vector<std::coroutine_handle<>> waiters;
  std::vector<std::function<void()>> callbacks;

  ~TaskState() {
    if (error && !observed) reportUncaughtException(error, tag);
  }

  // The state stays alive until every waiter and callback it schedules has run, so they may hold
  // it weakly (a callback on a task that captures the task itself would be a cycle).
  static void finish(const std::shared_ptr<TaskState>& self) {
    self->completed = true;
    auto waiting = std::move(self->waiters);
    self->waiters.clear();
    for (auto h : waiting) scheduleMicrotask([h, self] { h.resume(); });
    auto cbs = std::move(self->callbacks);
    self->callbacks.clear();
    for (auto& cb : cbs) scheduleMicrotask([cb = std::move(cb), self] { cb(); });
  }

  decltype(auto) read() {
    if (!completed) throw std::logic_error("Task::get() on an unfinished task");
    observed = true;
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*value);
  }
};

// What the copies of one Completer share: the last one to go breaks the promise if nobody kept it.
template <class T>
struct CompleterCore {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  CompleterCore() = default;
  CompleterCore(const CompleterCore&) = delete;
  CompleterCore& operator=(const CompleterCore&) = delete;
  ~CompleterCore() {
    // Nobody took the future: there is nobody to tell.
    if (state->completed || state.use_count() == 1) return;
    state->error = std::make_exception_ptr(BrokenPromise());
    TaskState<T>::finish(state);
  }
};

struct FrameContext {
  ContextSnapshot own;    // the task's context while it runs
  ContextSnapshot outer;  // the context to put back when it suspends or ends
};

template <class A>
concept HasMemberCoAwait = requires(A&& a) { std::forward<A>(a).operator co_await(); };

template <class A>
decltype(auto) awaiterOf(A&& a) {
  if constexpr (HasMemberCoAwait<A>) {
    return std::forward<A>(a).operator co_await();
  } else {
    return std::forward<A>(a);
  }
}

// Wraps every awaited thing so the task's context is swapped out on suspension and back in on
// resume.
template <class Inner>
struct ContextAwaiter {
  Inner inner;
  FrameContext* frame;
  bool suspended = false;

  bool await_ready() { return inner.await_ready(); }

  template <class Handle>
  auto await_suspend(Handle h) {
    suspended = true;
    frame->own = ContextSnapshot::capture();
    ContextSnapshot::makeCurrent(frame->outer);
    // Nothing of this frame may be touched after the inner suspend: it may resume and end the task.
    return inner.await_suspend(h);
  }

  decltype(auto) await_resume() {
    if (suspended) {
      frame->outer = ContextSnapshot::capture();
      ContextSnapshot::makeCurrent(frame->own);
    }
    return inner.await_resume();
  }
};

template <class T>
struct PromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  FrameContext context{ContextSnapshot::capture(), ContextSnapshot::capture()};

  Task<T> get_return_object();
  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
      auto& promise = h.promise();
      ContextSnapshot::makeCurrent(promise.context.outer);
      auto state = promise.state;
      h.destroy();
      TaskState<T>::finish(state);
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() { state->error = std::current_exception(); }

  template <class A>
  auto await_transform(A&& a) {
    using Inner = decltype(awaiterOf(std::forward<A>(a)));
    return ContextAwaiter<Inner>{awaiterOf(std::forward<A>(a)), &context};
  }
};

template <class T>
struct Promise : PromiseBase<T> {
  template <class U>
  void return_value(U&& v) {
    this->state->value.emplace(std::forward<U>(v));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  void return_void() { this->state->value.emplace(); }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using value_type = T;
  using State = detail::TaskState<T>;

  Task() = default;
  explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

  bool valid() const { return state_ != nullptr; }
  bool done() const { return state_ && state_->completed; }
  bool failed() const { return done() && state_->error != nullptr; }

  // The result of a finished task (rethrows its exception); asking an unfinished or empty task is
  // a std::logic_error.
  decltype(auto) get() const {
    if (!state_) throw std::logic_error("Task::get() on an empty task");
    return state_->read();
  }

  // Runs fn from the microtask queue once the task has finished.
  void onDone(std::function<void()> fn) const {
    if (state_->completed) {
      scheduleMicrotask(std::move(fn));
    } else {
      state_->callbacks.push_back(std::move(fn));
    }
  }

  void setTag(std::string tag) const { state_->tag = std::move(tag); }

  struct Awaiter {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      if (state->completed) {
        scheduleMicrotask([h] { h.resume(); });
      } else {
        state->waiters.push_back(h);
      }
    }
    decltype(auto) await_resume() {
      if constexpr (std::is_void_v<T>) {
        state->read();
      } else {
        return T(state->read());
      }
    }
  };
  Awaiter operator co_await() const { return Awaiter{state_}; }

  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

namespace detail {
template <class T>
Task<T> PromiseBase<T>::get_return_object() {
  return Task<T>(state);
}
}  // namespace detail

// Starts the coroutine fn() and keeps fn (a capturing lambda's captures) alive until it ends: a
// coroutine lambda's frame refers to its closure, so a caller's temporary would dangle.
template <class F>
auto startOwned(F&& fn) -> std::invoke_result_t<std::decay_t<F>&> {
  auto owned = std::make_shared<std::decay_t<F>>(std::forward<F>(fn));
  auto task = (*owned)();
  if (task.valid() && !task.done()) task.onDone([owned] {});
  return task;
}

// Detaches a task explicitly; its exception, if any, is reported under the tag.
template <class T>
void spawn(const Task<T>& task, std::string tag = "task") {
  if (task.valid()) task.setTag(std::move(tag));
}

// A result completed from outside a coroutine. Later completions are ignored and answer false.
// Copies share the result; when the last copy goes uncompleted, the task fails with BrokenPromise.
template <class T = void>
class Completer {
 public:
  Completer() : core_(std::make_shared<detail::CompleterCore<T>>()) {}

  Task<T> future() const { return Task<T>(core_->state); }
  bool isCompleted() const { return core_->state->completed; }

  template <class U = T>
    requires(!std::is_void_v<U>)
  bool complete(U value) const {
    auto& state = core_->state;
    if (state->completed) return false;
    state->value.emplace(std::move(value));
    detail::TaskState<T>::finish(state);
    return true;
  }

  template <class U = T>
    requires std::is_void_v<U>
  bool complete() const {
    auto& state = core_->state;
    if (state->completed) return false;
    state->value.emplace();
    detail::TaskState<T>::finish(state);
    return true;
  }

  bool completeError(std::exception_ptr error) const {
    auto& state = core_->state;
    if (state->completed) return false;
    state->error = std::move(error);
    detail::TaskState<T>::finish(state);
    return true;
  }

 private:
  std::shared_ptr<detail::CompleterCore<T>> core_;
};

template <class T>
Task<std::decay_t<T>> readyTask(T&& value) {
  Completer<std::decay_t<T>> c;
  c.complete(std::forward<T>(value));
  return c.future();
}

inline Task<void> readyTask() {
  Completer<void> c;
  c.complete();
  return c.future();
}

// Waits for every task in order; the first failure is rethrown after its turn comes.
template <class T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
  std::vector<T> out;
  out.reserve(tasks.size());
  for (auto& t : tasks) out.push_back(co_await t);
  co_return out;
}

inline Task<void> whenAll(std::vector<Task<void>> tasks) {
  for (auto& t : tasks) co_await t;
}

// The index of the first task to finish (failed or not); the others keep running. Of no tasks:
// BrokenPromise.
template <class T>
Task<size_t> whenAny(const std::vector<Task<T>>& tasks) {
  Completer<size_t> first;
  for (size_t i = 0; i < tasks.size(); ++i) {
    tasks[i].onDone([first, i] { first.complete(i); });
  }
  return first.future();
}

}  // namespace quelvo

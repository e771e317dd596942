#pragma once
// A cancellation context for blocking work: it ends when cancelled, when its deadline passes or
// when its parent ends. Blocking calls poll wakeFd() beside their own descriptor, or register
// onDone(), so an interrupt never leaves a command hanging.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "internal/base/clock.h"
#include "internal/base/errors.h"

namespace quelvovpn::base {

// "context canceled": the command was interrupted or its work is no longer wanted.
extern const Error ErrCanceled;
// "context deadline exceeded": the context's deadline passed.
extern const Error ErrDeadlineExceeded;

class Context;

// Unregisters an onDone callback when destroyed (or when reset() is called).
class DoneRegistration {
 public:
  DoneRegistration() = default;
  DoneRegistration(DoneRegistration&&) noexcept = default;
  DoneRegistration& operator=(DoneRegistration&&) noexcept;
  ~DoneRegistration();
  void reset();

 private:
  friend class Context;
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

class Context {
 public:
  // A context that never ends by itself, timed by the given clock.
  static Context background(Clock& clock = realClock());

  bool done() const;
  // ErrCanceled or ErrDeadlineExceeded once done (or the error given to cancel), else success.
  Error err() const;
  std::optional<SteadyTime> deadline() const;
  Clock& clock() const;

  // A descriptor that becomes readable when the context ends (made on first use, owned here).
  int wakeFd() const;
  // Calls fn once when the context ends, at once when it already has. fn runs on the thread that
  // ends the context; it must not block.
  [[nodiscard]] DoneRegistration onDone(std::function<void()> fn) const;
  // Blocks until the context ends or d passes; answers false when the context ended.
  bool sleepFor(std::chrono::nanoseconds d) const;
  // Blocks until the context ends.
  void wait() const;

  struct State;

 private:
  friend struct ContextFactory;
  explicit Context(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::shared_ptr<State> s_;
};

// A context with its cancel function; cancel is idempotent.
struct CancelContext {
  Context ctx;
  std::function<void()> cancel;
};

CancelContext withCancel(const Context& parent);
CancelContext withDeadline(const Context& parent, SteadyTime deadline);
CancelContext withTimeout(const Context& parent, std::chrono::nanoseconds d);
// The same timed by another clock than the parent's (a client with a clock of its own).
CancelContext withTimeout(const Context& parent, std::chrono::nanoseconds d, Clock& clock);

}  // namespace quelvovpn::base

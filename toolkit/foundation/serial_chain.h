#pragma once
// One chain of asynchronous steps: each step starts when the previous one has ended (well or not),
// its failure reaches only its own caller, and the chain forgets its tail once it is idle.
//
//   SerialChain chain;
//   Task<bool> written = chain.run<bool>([text] { return writeFile(text); });
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "foundation/task.h"

namespace quelvo {

class SerialChain {
 public:
  // Starts `step` at once when the chain is idle, else after the current tail ended. The step is
  // called inside the chain; the answer is the step's own result or failure.
  template <class T>
  Task<T> run(std::function<Task<T>()> step) {
    std::optional<Task<void>> previous = state_->tail;
    Completer<void> done;
    const uint64_t id = ++state_->lastId;
    state_->tail = done.future();
    return runAfter<T>(std::move(previous), std::move(step), done, id, state_);
  }

  // No step is waiting or running.
  bool idle() const { return !state_->tail.has_value(); }

 private:
  struct State {
    std::optional<Task<void>> tail;
    uint64_t lastId = 0;
  };

  static void finish(const Completer<void>& done, uint64_t id,
                     const std::shared_ptr<State>& state) {
    if (state->lastId == id) state->tail.reset();
    done.complete();
  }

  template <class T>
  static Task<T> runAfter(std::optional<Task<void>> previous, std::function<Task<T>()> step,
                          Completer<void> done, uint64_t id, std::shared_ptr<State> state) {
    // The tail never fails: it is the completer of the step before, completed in every case.
    if (previous && !previous->done()) co_await *previous;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
      try {
        Task<void> task = step();
        co_await task;
      } catch (...) {
        error = std::current_exception();
      }
      finish(done, id, state);
      if (error) std::rethrow_exception(error);
    } else {
      std::optional<T> value;
      try {
        Task<T> task = step();
        value.emplace(co_await task);
      } catch (...) {
        error = std::current_exception();
      }
      finish(done, id, state);
      if (error) std::rethrow_exception(error);
      co_return std::move(*value);
    }
  }

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace quelvo

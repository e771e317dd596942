#pragma once
// Cancels one request (or several) with a reason; the request then fails with an error of kind
// "cancel" whose cause is the reason text.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

class CancelToken {
 public:
  CancelToken() : state_(std::make_shared<State>()) {}

  void cancel(std::string reason = "cancelled") const {
    if (state_->reason) return;
    state_->reason = std::move(reason);
    auto listeners = std::move(state_->listeners);
    state_->listeners.clear();
    for (auto& fn : listeners) {
      if (fn) fn();
    }
  }
  bool cancelled() const { return state_->reason.has_value(); }
  const std::optional<std::string>& reason() const { return state_->reason; }

  // Runs fn once on cancellation (at once when already cancelled). Answers an id for removal.
  size_t onCancel(std::function<void()> fn) const {
    if (state_->reason) {
      fn();
      return 0;
    }
    state_->listeners.push_back(std::move(fn));
    return state_->listeners.size();
  }
  void removeListener(size_t id) const {
    if (id > 0 && id <= state_->listeners.size()) state_->listeners[id - 1] = nullptr;
  }

 private:
  struct State {
    std::optional<std::string> reason;
    std::vector<std::function<void()>> listeners;
  };
  std::shared_ptr<State> state_;
};

}  // namespace quelvo

#pragma once
// Change notification for state that views and services follow.
#include <functional>
#include <memory>
#include <utility>

namespace quelvo {

// Removes its listener when it ends. Safe to outlive the notifier.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { reset(); }
  Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      reset();
      cancel_ = std::move(o.cancel_);
      o.cancel_ = nullptr;
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

  void reset() {
    if (cancel_) {
      auto c = std::move(cancel_);
      cancel_ = nullptr;
      c();
    }
  }
  // Keeps the listener for the notifier's whole life.
  void detach() { cancel_ = nullptr; }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

class ChangeNotifier {
 public:
  ChangeNotifier();
  virtual ~ChangeNotifier();
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;

  // Listeners added during a notification are not called by it; listeners removed during one are
  // not called afterwards.
  [[nodiscard]] Subscription addListener(std::function<void()> fn) const;
  void notifyListeners() const;
  bool hasListeners() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = T{}) : value_(std::move(initial)) {}
  const T& value() const { return value_; }
  // Notifies only when the value changed.
  void setValue(T v) {
    if (v == value_) return;
    value_ = std::move(v);
    notifyListeners();
  }

 private:
  T value_;
};

}  // namespace quelvo

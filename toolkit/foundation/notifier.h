#pragma once
// Change notification for state that views and services follow.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "foundation/lifetime.h"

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

  // For borrowers (see Borrowed): false once this object is destroyed.
  Alive alive() const;
  // Runs fn while this object is destroyed, after its own members are gone: fn must not call into
  // it. Ending the subscription first cancels it.
  [[nodiscard]] Subscription onDestroy(std::function<void()> fn) const;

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

// A pointer to an object its caller owns (a focus node, a controller, a notifier) that a widget or
// state uses without owning it. get() answers null once the object is destroyed, so whichever of
// the two dies first nothing touches freed memory; a user that registered something on the object
// watches onDestroy to fall back when it goes first.
template <class T>
class Borrowed {
 public:
  Borrowed() = default;
  Borrowed(std::nullptr_t) {}                                                    // NOLINT: implicit by design
  Borrowed(T* object) : object_(object), alive_(object ? object->alive() : Alive()) {}  // NOLINT
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Borrowed(const Borrowed<U>& o) : Borrowed(static_cast<T*>(o.get())) {}  // NOLINT

  T* get() const { return alive_ ? object_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  T& operator*() const { return *get(); }
  // Given once and destroyed since.
  bool gone() const { return object_ && !alive_; }
  // Two handles on one living object (or on nothing living) are equal.
  friend bool operator==(const Borrowed& a, const Borrowed& b) { return a.get() == b.get(); }

 private:
  T* object_ = nullptr;
  Alive alive_;
};

}  // namespace quelvo

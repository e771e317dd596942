#pragma once
// Ownership helpers: a coroutine captures these before its first wait and checks them after every
// wait, so work resumed after its owner died, or after it was superseded, ends without touching
// state.
#include <cstdint>
#include <memory>

namespace quelvo {

// True while the owner that issued it is alive.
class Alive {
 public:
  Alive() = default;
  explicit Alive(std::weak_ptr<const void> w) : w_(std::move(w)) {}
  explicit operator bool() const { return !w_.expired(); }

 private:
  std::weak_ptr<const void> w_;
};

// A member of an owner (page state, service). Every token it handed out turns false when the owner
// is destroyed or calls invalidate().
class LifetimeGuard {
 public:
  LifetimeGuard() : anchor_(std::make_shared<int>(0)) {}
  LifetimeGuard(const LifetimeGuard&) : LifetimeGuard() {}
  LifetimeGuard& operator=(const LifetimeGuard&) { return *this; }
  Alive token() const { return Alive(anchor_); }
  void invalidate() { anchor_ = std::make_shared<int>(0); }

 private:
  std::shared_ptr<const void> anchor_;
};

// A counter whose captured tokens stay current until the next bump().
class Generation {
 public:
  struct Token {
    uint64_t value = 0;
  };
  Token capture() const { return Token{value_}; }
  uint64_t bump() { return ++value_; }
  bool isCurrent(Token t) const { return t.value == value_; }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0;
};

}  // namespace quelvo

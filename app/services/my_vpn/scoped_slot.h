#pragma once
// A process-wide slot (a seam or a table of them) put back as it was when the scope ends, for the
// tests that replace it.
#include <utility>

namespace quelvo {

template <class T, T& (*slot)()>
class ScopedSlot {
 public:
  // Keeps the slot's value; the scope may then change it or single members of it.
  ScopedSlot() : previous_(slot()) {}
  // Puts `value` in for the scope's lifetime.
  explicit ScopedSlot(T value) : previous_(std::exchange(slot(), std::move(value))) {}
  ~ScopedSlot() { slot() = std::move(previous_); }
  ScopedSlot(const ScopedSlot&) = delete;
  ScopedSlot& operator=(const ScopedSlot&) = delete;
  T* operator->() const { return &slot(); }

 private:
  T previous_;
};

}  // namespace quelvo

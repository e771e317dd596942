#pragma once
// The one object of its kind a module keeps for the whole process (a store, a queue, a table of
// seams), made on first use; a test puts a fresh one in its place. One slot a type.
#include <memory>
#include <utility>

namespace quelvo {

template <class T>
std::unique_ptr<T>& processSlot() {
  static std::unique_ptr<T> slot;
  return slot;
}

template <class T>
T& processInstance() {
  auto& slot = processSlot<T>();
  if (!slot) slot = std::make_unique<T>();
  return *slot;
}

template <class T>
void renewProcessInstance() {
  processSlot<T>() = std::make_unique<T>();
}

// A configuration read from the environment on first use (T::fromEnvironment()); a test sets its
// own with setProcessInstance and drops it with processSlot<T>().reset().
template <class T>
const T& environmentInstance() {
  auto& slot = processSlot<T>();
  if (!slot) slot = std::make_unique<T>(T::fromEnvironment());
  return *slot;
}

template <class T>
void setProcessInstance(T value) {
  processSlot<T>() = std::make_unique<T>(std::move(value));
}

}  // namespace quelvo

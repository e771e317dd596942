#pragma once
// The one object of its kind a module keeps for the whole process, in a slot that is never
// destroyed: a timer or a listener that fires during exit still finds the slot alive. A test
// clears the slot or puts a fresh object in it. One slot a type.
#include <memory>

namespace quelvo {

template <class T>
std::unique_ptr<T>& lastingProcessSlot() {
  static auto* slot = new std::unique_ptr<T>();
  return *slot;
}

// The slot's object, made on first use.
template <class T>
T& lastingProcessInstance() {
  auto& slot = lastingProcessSlot<T>();
  if (!slot) slot = std::make_unique<T>();
  return *slot;
}

}  // namespace quelvo

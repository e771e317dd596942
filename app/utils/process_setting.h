#pragma once
// A setting the process reads once from its environment (the type's `fromEnvironment()`), on
// first use; a test puts its own in place, or drops it so the next use reads the environment
// again.
#include <memory>
#include <utility>

#include "utils/process_instance.h"

namespace quelvo {

template <class T>
const T& processSetting() {
  auto& slot = processSlot<T>();
  if (!slot) slot = std::make_unique<T>(T::fromEnvironment());
  return *slot;
}

template <class T>
void setProcessSetting(T value) {
  processSlot<T>() = std::make_unique<T>(std::move(value));
}

template <class T>
void resetProcessSetting() {
  processSlot<T>().reset();
}

}  // namespace quelvo

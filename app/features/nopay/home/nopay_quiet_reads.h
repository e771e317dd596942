#pragma once
// Reads whose failure only means "not known": a throw ends them as none, and each caller says
// what none stands for there.
#include <optional>

#include "features/nopay/native/nopay_native.h"
#include "foundation/task.h"

namespace quelvo {

// The trial tunnel's state, none when the native side cannot tell.
Task<std::optional<NopayTunnelState>> nopayTrialStateOrNone(NopayNative& native);

// A stored memory, none when it is absent or cannot be read.
template <class T>
Task<std::optional<T>> nopayMemoryOrNone(Task<std::optional<T>> loading) {
  try {
    co_return co_await loading;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace quelvo

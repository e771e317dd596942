#pragma once
// Calls whose failure changes nothing for the caller: a read that fails is none, a step that
// fails is simply over, and each caller says why that is enough there.
#include <functional>
#include <optional>

#include "features/nopay/native/nopay_native.h"
#include "foundation/cancellation.h"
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
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

// Runs the step and waits for it; a throw, from the call or the wait, ends it too.
Task<void> nopayQuietly(std::function<Task<void>()> step);

}  // namespace quelvo

/*
 * Wraps native calls so that a failure becomes none or a plain finish, while rethrowIfCancelled
 * lets a cancellation still reach the awaiting caller.
 */
#include "features/nopay/home/nopay_quiet_calls.h"

#include "foundation/cancellation.h"

namespace quelvo {

Task<std::optional<NopayTunnelState>> nopayTrialStateOrNone(NopayNative& native) {
  try {
    Task<NopayTunnelState> asking = native.trialState();
    co_return co_await asking;
  } catch (...) {
    rethrowIfCancelled();
    co_return std::nullopt;
  }
}

Task<void> nopayQuietly(std::function<Task<void>()> step) {
  try {
    Task<void> running = step();
    co_await running;
  } catch (...) {
    rethrowIfCancelled();
  }
}

}  // namespace quelvo

/*
 * Turns a throw from the native tunnel state read into none, so callers need no catch.
 */
#include "features/nopay/home/nopay_quiet_reads.h"

namespace quelvo {

Task<std::optional<NopayTunnelState>> nopayTrialStateOrNone(NopayNative& native) {
  try {
    Task<NopayTunnelState> asking = native.trialState();
    co_return co_await asking;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace quelvo

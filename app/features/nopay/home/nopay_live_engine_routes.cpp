// Route changes of the live engine (exit, pair, IPv6, local direct): refused until the route
// change work replaces this file.
#include "features/nopay/home/nopay_live_engine.h"

namespace quelvo {

Task<bool> NopayLiveEngine::switchTo(NopayLocationOption) { return readyTask(false); }

Task<std::vector<NopayLocationOption>> NopayLiveEngine::locationOptions() {
  return readyTask(std::vector<NopayLocationOption>{});
}

Task<bool> NopayLiveEngine::setPairEntry(bool) { return readyTask(false); }

Task<bool> NopayLiveEngine::setIpv6(bool) { return readyTask(false); }

Task<bool> NopayLiveEngine::setLocalDirect(bool) { return readyTask(false); }

}  // namespace quelvo

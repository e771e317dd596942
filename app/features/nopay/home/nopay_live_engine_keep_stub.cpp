// Keep, carry-over and test cart of the live engine: inert until the keep flow's work replaces
// this file (the view and start never depend on it).
#include "features/nopay/home/nopay_live_engine.h"

namespace quelvo {

Task<NopayKeepResult> NopayLiveEngine::keepSignedIn() { return NopayEngine::keepSignedIn(); }

Task<std::optional<Carryover>> NopayLiveEngine::carryover() { return NopayEngine::carryover(); }

Task<NopayCarryoverSnapshot> NopayLiveEngine::carryoverSnapshot() {
  return readyTask(NopayCarryoverSnapshot{});
}

Task<std::optional<NopayTestCart>> NopayLiveEngine::testCart() { return NopayEngine::testCart(); }

Task<void> NopayLiveEngine::forgetTestCart() { return readyTask(); }

Task<void> NopayLiveEngine::paid() { return readyTask(); }

void NopayLiveEngine::ownVpns(int64_t count) {
  if (count == ownVpnCount) return;
  ownVpnCount = count;
  _dropView();
}

Task<void> NopayLiveEngine::ownVpnFound() { return readyTask(); }

Task<void> NopayLiveEngine::_loadKept() { return readyTask(); }

std::optional<NopayTestCart> NopayLiveEngine::_cartForNow() { return std::nullopt; }

void NopayLiveEngine::_rememberCart(const NopayHomeView&) {}

void NopayLiveEngine::_noteExistingCustomer() {}

}  // namespace quelvo

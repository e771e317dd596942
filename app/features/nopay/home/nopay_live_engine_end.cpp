// End, notices and restore of the live engine: the sign-in flag only, until the end and restore
// work replaces this file.
#include "features/nopay/home/nopay_live_engine.h"

namespace quelvo {

Task<void> NopayLiveEngine::endSeen() { return readyTask(); }

std::optional<NopayEndInfo> NopayLiveEngine::spentEnd() const { return std::nullopt; }

Task<void> NopayLiveEngine::refresh(bool nowSignedIn) {
  signedIn = nowSignedIn;
  refreshedOnce = true;
  _changed();
  return readyTask();
}

Task<void> NopayLiveEngine::noticeTapped(std::string) { return readyTask(); }

bool NopayLiveEngine::endSuppressed() { return _suppression().has_value(); }

bool NopayLiveEngine::secondSessionDue() { return false; }

Task<void> NopayLiveEngine::noticesAnswered(bool) { return readyTask(); }

// The end notices never ask for the notification permission on this desktop.
Task<bool> NopayLiveEngine::shouldAskNotices() { return readyTask(false); }

void NopayLiveEngine::_planNotices() {}

}  // namespace quelvo

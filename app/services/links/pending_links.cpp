#include "services/links/pending_links.h"

#include <chrono>

#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

Task<std::optional<std::string>> pendingPref(std::string key) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    auto v = prefs->getString(key);
    if (v && v->empty()) co_return std::nullopt;
    co_return v;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

void installPendingLinkStartupSeams() {
  auto& s = startupSeams();
  s.pendingGift.install([] { return pendingPref("gift_pending_code"); });
  s.pendingBusinessInvite.install([] { return pendingPref("business_pending_invitation"); });
  s.pendingShareToken.install([] { return pendingPref("share_pending_invite_token"); });
}

}  // namespace quelvo

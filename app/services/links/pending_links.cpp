#include "services/links/pending_links.h"

#include <chrono>

#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

constexpr auto kDeviceLinkWindow = std::chrono::milliseconds(300000);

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

Task<std::optional<std::string>> pendingDeviceLink() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    auto code = prefs->getString("device_link_pending_code");
    auto at = prefs->getInt("device_link_pending_at");
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            scheduler().wallNow().time_since_epoch())
                            .count();
    if (code && !code->empty() && at && now - *at >= 0 && now - *at <= kDeviceLinkWindow.count())
      co_return code;
    (void)prefs->remove("device_link_pending_code");
    (void)prefs->remove("device_link_pending_at");
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

}  // namespace

void installPendingLinkStartupSeams() {
  auto& s = startupSeams();
  s.pendingGift.install([] { return pendingPref("gift_pending_code"); });
  s.pendingBusinessInvite.install([] { return pendingPref("business_pending_invitation"); });
  s.pendingDeviceLink.install(pendingDeviceLink);
  s.pendingShareToken.install([] { return pendingPref("share_pending_invite_token"); });
}

}  // namespace quelvo

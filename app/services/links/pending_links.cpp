#include "services/links/pending_links.h"

#include <chrono>

#include "foundation/exception_text.h"
#include "foundation/log.h"
#include "foundation/regex.h"
#include "foundation/scheduler.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

constexpr Logger kPendingLinksLog("PendingLinks");
constexpr const char* kPendingShareTokenKey = "share_pending_invite_token";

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

std::optional<std::string> shareTokenFromAppLink(std::string_view link) {
  static constexpr std::string_view kPrefix = "quelvovpn://s/";
  if (link.size() > 600 || link.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  static const auto* shape = new Result<Regex>(Regex::compile("^[A-Za-z0-9_-]{32,64}$"));
  const std::string token(link.substr(kPrefix.size()));
  if (!shape->ok() || !shape->value().matches(token)) return std::nullopt;
  return token;
}

Task<void> setPendingShareToken(std::string token) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> storing = prefs->setString(kPendingShareTokenKey, token);
    if (!co_await storing) kPendingLinksLog.warn("could not keep the share token");
  } catch (const std::exception&) {
    kPendingLinksLog.warn("could not keep the share token: {}", describeCurrentException().type);
  }
  startupSeams().shareTokenPending.setValue(std::move(token));
}

Task<void> clearPendingShareToken() {
  startupSeams().shareTokenPending.setValue(std::nullopt);
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> removing = prefs->remove(kPendingShareTokenKey);
    // The token is a bearer value: only the failure is logged.
    if (!co_await removing) kPendingLinksLog.warn("could not forget the share token");
  } catch (const std::exception&) {
    kPendingLinksLog.warn("could not forget the share token: {}", describeCurrentException().type);
  }
}

void installPendingLinkStartupSeams() {
  auto& s = startupSeams();
  s.pendingGift.install([] { return pendingPref("gift_pending_code"); });
  s.pendingBusinessInvite.install([] { return pendingPref("business_pending_invitation"); });
  s.pendingShareToken.install([] { return pendingPref(kPendingShareTokenKey); });
}

}  // namespace quelvo

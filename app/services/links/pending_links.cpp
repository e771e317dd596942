#include "services/links/pending_links.h"

#include <optional>
#include <string>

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
  s.pendingBusinessInvite.install([] { return pendingPref("business_pending_invitation"); });
}

}  // namespace quelvo

#include "services/my_api/split_intent_call.h"

#include <glib.h>

#include "foundation/log.h"
#include "services/my_api/account_api.h"

namespace quelvo {
namespace {

constexpr Logger kLog("SplitIntent");

std::string queryComponent(const std::string& text) {
  gchar* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

Task<std::optional<nlohmann::json>> splitHome(std::string language, AccountRequestScope scope,
                                              std::function<bool()> isCurrent) {
  try {
    auto asked = AccountApi::locationSplitRequest("/intent?lang=" + queryComponent(language),
                                                  std::move(scope), std::move(isCurrent));
    co_return co_await asked;
  } catch (const std::exception& e) {
    kLog.warn("split home unavailable: {}", e.what());
    co_return std::nullopt;
  }
}

}  // namespace

Task<std::optional<nlohmann::json>> SplitIntentApi::getSplitHome(std::string language,
                                                                 AccountRequestScope scope,
                                                                 std::function<bool()> isCurrent) {
  return splitHome(std::move(language), std::move(scope), std::move(isCurrent));
}

}  // namespace quelvo

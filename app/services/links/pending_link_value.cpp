/*
 * Reads a link value from preferences without removing it, so the same value comes back until the
 * stored one changes.
 */
#include "services/links/pending_link_value.h"

#include <exception>

#include "services/prefs/prefs.h"

namespace quelvo {

Task<std::optional<std::string>> pendingLinkValue(std::string key) {
  try {
    Prefs* prefs = co_await Prefs::instance();
    auto value = prefs->getString(key);
    if (value && value->empty()) co_return std::nullopt;
    co_return value;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace quelvo

#include "features/nopay/nopay_prefs_text.h"

#include <exception>
#include <utility>

#include "services/prefs/prefs.h"

namespace quelvo {

Task<std::optional<std::string>> nopayPrefsText(const char* key) {
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    auto text = prefs->getString(key);
    if (text && !text->empty()) co_return text;
  } catch (const std::exception&) {
  }
  co_return std::nullopt;
}

Task<void> nopayPrefsPut(const char* key, std::optional<std::string> text) {
  try {
    Task<Prefs*> opening = Prefs::instance();
    Prefs* prefs = co_await opening;
    Task<bool> writing = text ? prefs->setString(key, std::move(*text)) : prefs->remove(key);
    co_await writing;
  } catch (const std::exception&) {
    // A memory that could not be written is simply not there after a restart.
  }
}

}  // namespace quelvo

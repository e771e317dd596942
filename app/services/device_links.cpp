/*
 * Recognises device-link codes and keeps one of them pending. consider runs a text through
 * codeFromText and hands a found code to setPendingCode, which stores code and time in the
 * preferences and then sets the notifier held by the start-up seams. pendingCode reads the stored
 * pair back and clears it once it is too old. Storage errors are logged or dropped, so they don't
 * reach the caller as standard exceptions.
 */
#include "services/device_links.h"

#include <glib.h>

#include <vector>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/locale_format.h"
#include "models/lenient_text.h"
#include "services/links/uri_query_param.h"
#include "services/my_api/endpoint_config.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "utils/wall_clock_ms.h"

namespace quelvo {
namespace {

constexpr Logger kDeviceLinksLog("DEVICE LINK");

bool matchesShape(const std::string& code) {
  // "^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$", tested by hand (nine characters, no backtracking).
  auto inAlphabet = [](char c) {
    return (c >= 'A' && c <= 'Z' && c != 'I' && c != 'O') || (c >= '2' && c <= '9');
  };
  // The size test comes first, so index 4 exists when the dash is checked.
  if (code.size() != 9 || code[4] != '-') return false;
  for (std::size_t i = 0; i < code.size(); ++i)
    if (i != 4 && !inAlphabet(code[i])) return false;
  return true;
}

// The non-empty segments of a path.
std::vector<std::string> segments(const char* path) {
  // Leading, trailing and doubled slashes leave no empty entries: "/link/" gives just "link", and
  // a null path gives nothing.
  std::vector<std::string> out;
  std::string current;
  for (const char* p = path ? path : ""; *p; ++p) {
    if (*p == '/') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// Characters, not bytes: a link with non-ASCII text around its code is looked at up to 600.
std::size_t deviceLinkTextLength(const std::string& text) {
  // Text that is not valid UTF-8 is measured in bytes, as g_utf8_strlen needs valid input.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text.size();
  return static_cast<std::size_t>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

// Blanks of any script (a no-break space pasted from a chat, say) are dropped, not only ASCII ones.
std::string deviceLinkWithoutBlanks(const std::string& text) {
  std::string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += *p++;  // not UTF-8: kept, so the shape test refuses it
      continue;
    }
    const char* next = g_utf8_next_char(p);
    // g_unichar_isspace covers neither the byte order mark nor the vertical tab, so both are
    // tested by hand.
    if (!g_unichar_isspace(c) && c != 0xFEFF && c != '\v') out.append(p, next);
    p = next;
  }
  return out;
}

// `host` must already be in lower case, because only the configured names are lowered here.
bool isSiteHost(const std::string& host) {
  for (const auto& known : EndpointConfig::current().siteHosts())
    if (lowerAscii(known) == host) return true;
  return false;
}

}  // namespace

DeviceLinks& DeviceLinks::instance() {
  static DeviceLinks links;
  return links;
}

ValueNotifier<std::optional<std::string>>& DeviceLinks::code() {
  return startupSeams().deviceLinkCodePending;
}

std::optional<std::string> DeviceLinks::_valid(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The order matters: blanks and case are settled before the length is counted. "abcd 2345"
  // becomes "ABCD2345", then "ABCD-2345", and passes; "abcd 234" has seven characters left, gets
  // no dash and is refused.
  std::string compact = upperCaseCode(deviceLinkWithoutBlanks(*text));
  if (compact.size() == 8 && compact.find('-') == std::string::npos) compact.insert(4, "-");
  if (!matchesShape(compact)) return std::nullopt;
  return compact;
}

std::optional<std::string> DeviceLinks::codeFromText(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string trimmed = trimText(*text);
  if (trimmed.empty() || deviceLinkTextLength(trimmed) > kDeviceLinkTextLimit) return std::nullopt;
  // The query stays percent-encoded, so an escaped '&' inside a value is not mistaken for a
  // separator.
  GUri* uri = g_uri_parse(trimmed.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
  // A bare code does not parse as an absolute URI and is tested as plain text. Text that does
  // parse has to match one of the link forms below, with no second try as a bare code.
  if (!uri || !g_uri_get_scheme(uri)) {
    if (uri) g_uri_unref(uri);
    return _valid(trimmed);
  }
  const std::string scheme = lowerAscii(g_uri_get_scheme(uri));
  // A URI without a host part gives null here, which must not reach lowerAscii.
  const std::string host = lowerAscii(g_uri_get_host(uri) ? g_uri_get_host(uri) : "");
  const std::vector<std::string> path = segments(g_uri_get_path(uri));
  bool accepted = false;
  if (scheme == "https" || scheme == "http") {
    // The web form needs a known site host and exactly the one segment "link"; in the app's own
    // scheme "link" stands in the host's place and the path is empty.
    accepted = isSiteHost(host) && path.size() == 1 && path[0] == "link";
  } else if (scheme == "quelvovpn") {
    accepted = host == "link" && path.empty();
  }
  std::optional<std::string> code = accepted ? uriQueryParam(uri, "code") : std::nullopt;
  g_uri_unref(uri);
  return accepted ? _valid(code) : std::nullopt;
}

Task<bool> DeviceLinks::consider(std::string text) {
  const std::optional<std::string> found = codeFromText(text);
  if (!found) co_return false;
  Task<void> storing = setPendingCode(*found);
  co_await storing;
  co_return true;
}

Task<void> DeviceLinks::setPendingCode(std::string code) {
  // A failed write is only logged. The announcement after this block still goes out, so the page
  // can open although the code may be gone after a restart.
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> writingCode = prefs->setString(kDeviceLinkPendingCodeKey, code);
    if (!co_await writingCode) kDeviceLinksLog.debug("the pending code was not stored");
    Task<bool> writingAt = prefs->setInt(kDeviceLinkPendingAtKey, wallNowMs());
    if (!co_await writingAt) kDeviceLinksLog.debug("the pending code's time was not stored");
  } catch (const std::exception& e) {
    kDeviceLinksLog.debug("storing the pending code failed: {}", e.what());
  }
  auto& notifier = this->code();
  // The same code again is announced again, so that its page opens once more.
  if (notifier.value() == code) notifier.setValue(std::nullopt);
  notifier.setValue(code);
}

Task<std::optional<std::string>> DeviceLinks::pendingCode() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    const std::optional<std::string> stored = prefs->getString(kDeviceLinkPendingCodeKey);
    if (!stored) co_return std::nullopt;
    // A code without a stored time is dated to 0, which makes it far too old, so it is removed.
    const int64_t age = wallNowMs() - prefs->getInt(kDeviceLinkPendingAtKey).value_or(0);
    // An age of 300000 ms still counts and 300001 does not. A negative age, after the clock was
    // set back, also counts as stale.
    if (age >= 0 && age <= kDeviceLinkPendingLife.count()) co_return stored;
    Task<void> clearing = clearPendingCode();
    co_await clearing;
  } catch (const std::exception& e) {
    kDeviceLinksLog.debug("reading the pending code failed: {}", e.what());
  }
  co_return std::nullopt;
}

Task<void> DeviceLinks::clearPendingCode() {
  try {
    Prefs* prefs = co_await Prefs::instance();
    Task<bool> removingCode = prefs->remove(kDeviceLinkPendingCodeKey);
    // The time goes only once the code is gone, so a code that could not be removed keeps the time
    // its age is judged by.
    if (co_await removingCode) {
      Task<bool> removingAt = prefs->remove(kDeviceLinkPendingAtKey);
      co_await removingAt;
    }
  } catch (const std::exception&) {
  }
  // Runs even when the storage failed, and sets the notifier only if it holds a code.
  if (code().value()) code().setValue(std::nullopt);
}

}  // namespace quelvo

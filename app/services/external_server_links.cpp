/*
 * Accepts a connect link from arbitrary text, checks its fragment as an encoded JSON payload, and
 * keeps that payload in secure storage until it is cleared. `consider` runs the whole path: parse
 * the link, validate the payload, write it, then publish it through the shared notifier. `pending`
 * reads the stored copy and `clear` removes both. `host` decodes a payload again to get the server
 * address out of it.
 */
#include "services/external_server_links.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <vector>

#include "channels/plugin_registry.h"
#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "foundation/log.h"
#include "models/lenient_text.h"
#include "platform/secure_storage.h"
#include "services/my_api/endpoint_config.h"
#include "services/startup/startup_seams.h"
#include "utils/ascii_shape.h"

namespace quelvo {
namespace {

constexpr Logger kExternalServerLinksLog("EXTERNAL SERVER");
constexpr std::size_t kPayloadMaxLength = 1024;

// Has no "=", so a payload must arrive without padding; `validPayload` adds it before decoding.
bool urlSafeChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The fragment of a web or app connect link, or none.
std::optional<std::string> connectFragment(const std::string& text) {
  GError* error = nullptr;
  // The encoded flags keep percent escapes as written in the path, query and fragment. An escaped
  // spelling of the path therefore does not match below, and a fragment with "%" fails the
  // alphabet check.
  GUri* uri =
      g_uri_parse(text.c_str(),
                  static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT |
                                         G_URI_FLAGS_ENCODED_PATH),
                  &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  // The strings GLib returns here belong to `uri`, so whatever is needed later is copied before
  // the unref.
  const std::string scheme = lowerAscii(g_uri_get_scheme(uri));
  const char* host = g_uri_get_host(uri);
  const std::string hostText = host != nullptr ? lowerAscii(host) : std::string();
  const std::string path = g_uri_get_path(uri);
  const int port = g_uri_get_port(uri);
  const bool plain = g_uri_get_userinfo(uri) == nullptr && g_uri_get_query(uri) == nullptr;
  const char* fragment = g_uri_get_fragment(uri);
  std::optional<std::string> out;
  if (fragment != nullptr) out = fragment;
  g_uri_unref(uri);
  // User info or a query refuses the link outright, as does a missing fragment. An empty fragment
  // passes here and is refused by `validPayload`.
  if (!plain || !out) return std::nullopt;
  bool form = false;
  if (scheme == "https") {
    const auto hosts = EndpointConfig::current().siteHosts();
    // Port -1 means none was written; an explicit 443 is equally good. The path must match
    // exactly, so "/connect/" is refused.
    form = (port == -1 || port == 443) && path == "/connect" &&
           std::find(hosts.begin(), hosts.end(), hostText) != hosts.end();
  } else if (scheme == "quelvovpn" || scheme == "quelvoconnect") {
    // In the app schemes "connect" stands in the host position, with no port and no path, not even
    // a single slash.
    form = port == -1 && hostText == "connect" && path.empty();
  }
  if (!form) return std::nullopt;
  return out;
}

bool digitGroups(const std::string& host) {
  int groups = 0;
  std::size_t run = 0;
  for (char c : host) {
    if (c == '.') {
      if (run == 0) return false;
      ++groups;
      run = 0;
    } else if (c >= '0' && c <= '9') {
      if (++run > 3) return false;
    } else {
      return false;
    }
  }
  return run > 0 && groups == 3;
}

bool externalServerLinksTextOf(const nlohmann::json& value, std::size_t length,
                               bool (*allowed)(char)) {
  if (!value.is_string()) return false;
  const auto& text = value.get_ref<const std::string&>();
  return text.size() == length && std::all_of(text.begin(), text.end(), allowed);
}

// Parses JSON and refuses a repeated key anywhere (the reader would keep only the last).
nlohmann::json parseWithoutDuplicates(const std::string& text) {
  // Checked before the parser runs. The discarded value is not an object, so `validPayload`
  // refuses it like any syntax error.
  if (jsonTextNestedDeeperThan(text)) return nlohmann::json(nlohmann::json::value_t::discarded);
  // One set for each object still open, so a key may appear again in a nested object:
  // {"a":{"a":1}} is accepted, {"a":1,"a":2} is not.
  std::vector<std::set<std::string>> keys;
  bool duplicate = false;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    switch (event) {
      case nlohmann::json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case nlohmann::json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case nlohmann::json::parse_event_t::key:
        if (!keys.empty() && !keys.back().insert(parsed.get<std::string>()).second) {
          duplicate = true;
        }
        break;
      default:
        break;
    }
    // Returning false would drop the element from the result; the callback only watches.
    return true;
  };
  // With exceptions turned off, bad syntax gives a discarded value instead of a throw.
  nlohmann::json value = nlohmann::json::parse(text, watch, false);
  if (duplicate) return nlohmann::json(nlohmann::json::value_t::discarded);
  return value;
}

bool validPayload(const std::string& payload) {
  // Length and alphabet come first, so the decoder and the parser only see short text in the
  // expected characters.
  if (payload.empty() || payload.size() > kPayloadMaxLength) return false;
  if (!std::all_of(payload.begin(), payload.end(), urlSafeChar)) return false;
  std::string padded = payload;
  // Fills up to a multiple of four: a length of 10 gets two "=" and a length of 8 gets none,
  // thanks to the outer remainder.
  padded.append((4 - padded.size() % 4) % 4, '=');
  const auto bytes = base64Decode(padded, Base64Alphabet::urlSafe, Base64Padding::required);
  if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr)) {
    return false;
  }
  const nlohmann::json object = parseWithoutDuplicates(*bytes);
  // Exactly six members, and the six checks below name each of them, so an extra member is
  // refused.
  if (!object.is_object() || object.size() != 6) return false;
  const auto member = [&](const char* key) -> const nlohmann::json* {
    return jsonMember(object, key);
  };
  const auto* version = member("version");
  // Compared as a number, so 1 and 1.0 both pass while the text "1" does not. The port below
  // follows the same rule.
  if (version == nullptr || !version->is_number() || version->get<double>() != 1) return false;
  const auto* provider = member("provider");
  if (provider == nullptr || *provider != "justhost") return false;
  const auto* port = member("port");
  if (port == nullptr || !port->is_number() || port->get<double>() != 9444) return false;
  const auto* host = member("host");
  if (host == nullptr || !host->is_string() || !digitGroups(host->get<std::string>())) return false;
  const auto* token = member("token");
  if (token == nullptr || !externalServerLinksTextOf(*token, 43, urlSafeChar)) return false;
  const auto* sha = member("sha256");
  return sha != nullptr && sha->is_string() && isLowerHex(sha->get_ref<const std::string&>(), 64);
}

// Throws instead of returning null, so callers can use the result directly; inside the coroutines
// the exception reaches whoever awaits them.
std::shared_ptr<SecureStorage> keyring() {
  auto storage = platformService<SecureStorage>();
  if (!storage) throw std::runtime_error("no keyring");
  return storage;
}

}  // namespace

std::optional<std::string> ExternalServerLinks::payloadFromText(
    const std::optional<std::string>& text) {
  // The limit applies to the text before trimming, so surrounding spaces count toward it.
  if (!text || text->size() > kConnectLinkMaxLength) return std::nullopt;
  const std::string link = trimText(*text);
  if (link.empty()) return std::nullopt;
  auto payload = connectFragment(link);
  if (!payload || !validPayload(*payload)) return std::nullopt;
  return payload;
}

bool ExternalServerLinks::isValidPayload(const std::string& payload) {
  return validPayload(payload);
}

Task<bool> ExternalServerLinks::consider(std::string text) {
  auto payload = payloadFromText(text);
  if (!payload) co_return false;
  // Asked for only after the link has passed, so ordinary text answers false even where there is
  // no keyring.
  auto storage = keyring();
  auto writing = storage->write(kExternalServerPendingKey, *payload);
  co_await writing;
  // Published after the write has finished; if the write throws, listeners never hear of a payload
  // that was not kept.
  notifier().setValue(*payload);
  kExternalServerLinksLog.info("connect link kept until it is confirmed");
  co_return true;
}

// Reads the stored value, not the notifier, and leaves the notifier as it is.
Task<std::optional<std::string>> ExternalServerLinks::pending() {
  auto storage = keyring();
  auto reading = storage->read(kExternalServerPendingKey);
  co_return co_await reading;
}

Task<void> ExternalServerLinks::clear() {
  // The reverse of the order in `consider`: listeners drop the link at once, even if the keyring
  // then throws.
  notifier().setValue(std::nullopt);
  auto storage = keyring();
  auto removing = storage->remove(kExternalServerPendingKey);
  co_await removing;
}

// Does not repeat the checks of `validPayload`, so it expects a payload that has already passed
// them. Text that cannot be decoded or has no text host throws `std::invalid_argument`.
std::string ExternalServerLinks::host(const std::string& payload) {
  std::string padded = payload;
  padded.append((4 - padded.size() % 4) % 4, '=');
  const auto bytes = base64Decode(padded, Base64Alphabet::urlSafe, Base64Padding::required);
  if (!bytes) throw std::invalid_argument("not a connect link payload");
  const nlohmann::json object = parseJsonBounded(*bytes);
  const nlohmann::json* host = jsonMember(object, "host");
  if (host == nullptr || !host->is_string()) throw std::invalid_argument("payload without host");
  return host->get<std::string>();
}

ValueNotifier<std::optional<std::string>>& ExternalServerLinks::notifier() {
  return startupSeams().externalServerPending;
}

}  // namespace quelvo

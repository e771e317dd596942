/*
 * Turns the JSON reply of a speed lease into a SpeedPoint and decides whether that point may be
 * used. Reading and judging are separate: fromLease fills in whatever it can, while parse first
 * checks the field types, then calls fromLease, and finally tests address, byte budget and
 * remaining time. Failure shows differently too, as fromLease throws on a reply that is not an
 * object and parse returns nothing. Splitting the certificate text is a separate step that parse
 * does not run.
 */
#include "features/best_location/speed_point.h"

#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include "services/speed_recovery_journal/speed_lease_api.h"

namespace quelvo {

namespace {

constexpr std::string_view kPemBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kPemEnd = "-----END CERTIFICATE-----";
constexpr std::string_view kHttpsPrefix = "https://";

// A missing field and one of another type both read as an empty string.
std::string textOfSpeedPoint(const nlohmann::json& reply, const char* key) {
  auto it = reply.find(key);
  return it != reply.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A fraction such as 1.0 or a number in quotes counts as absent.
std::optional<int64_t> integerOf(const nlohmann::json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_unsigned() && it->get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX))
    return it->get<int64_t>();
  return std::nullopt;
}

// Four dotted decimal parts; inet_pton's IPv4 form (no shorthand, no octal, no hex).
bool isIpv4Literal(const char* host) {
  if (!host || !*host) return false;
  // Admitting only digits and dots rules out IPv6 text before the address is parsed.
  for (const char* c = host; *c; ++c)
    if (!g_ascii_isdigit(*c) && *c != '.') return false;
  GInetAddress* address = g_inet_address_new_from_string(host);
  if (!address) return false;
  const bool v4 = g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4;
  g_object_unref(address);
  return v4;
}

}  // namespace

SpeedPoint SpeedPoint::fromLease(const nlohmann::json& reply) {
  if (!reply.is_object()) throw SpeedPointError("invalid_point");
  SpeedPoint point;
  point.id = textOfSpeedPoint(reply, "id");
  point.token = textOfSpeedPoint(reply, "token");
  point.url = textOfSpeedPoint(reply, "url");
  // A scheme is read in any case; the address is kept in the one spelling the point check and
  // the comparison with a previous point see.
  if (point.url.size() >= kHttpsPrefix.size() &&
      g_ascii_strncasecmp(point.url.c_str(), kHttpsPrefix.data(), kHttpsPrefix.size()) == 0)
    point.url.replace(0, kHttpsPrefix.size(), kHttpsPrefix);
  point.maxBytes = integerOf(reply, "max_bytes");
  point.expires = integerOf(reply, "expires");
  point.certificatePem = textOfSpeedPoint(reply, "certificate_pem");
  return point;
}

bool SpeedPoint::isPointAddress(std::string_view url) {
  const std::string text(url);
  // The parser takes a C string and would stop at an embedded zero byte, so such text is refused
  // first.
  if (text.empty() || text.find('\0') != std::string::npos) return false;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  // These strings belong to the parsed URI, so it is released only after the last test. The host
  // test also comes before the host is joined into a string, which a null host would break.
  const char* scheme = g_uri_get_scheme(uri);
  const char* path = g_uri_get_path(uri);
  const char* host = g_uri_get_host(uri);
  // Parsed, the address must also be spelt exactly: "https://" as the lease reader keeps it and
  // the port without leading zeros.
  const bool ok = scheme && g_strcmp0(scheme, "https") == 0 && isIpv4Literal(host) &&
                  g_uri_get_port(uri) == kSpeedPointPort && !g_uri_get_userinfo(uri) &&
                  (!path || !*path) && !g_uri_get_query(uri) && !g_uri_get_fragment(uri) &&
                  text == std::string(kHttpsPrefix) + host + ":" + std::to_string(kSpeedPointPort);
  g_uri_unref(uri);
  return ok;
}

std::optional<SpeedPoint> SpeedPoint::parse(const nlohmann::json& reply) {
  if (!reply.is_object()) return std::nullopt;
  // Checked on the raw reply, because fromLease would turn a wrong type into an empty string and
  // hide it.
  for (const char* key : {"id", "token", "url", "certificate_pem"}) {
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_string()) return std::nullopt;
  }
  SpeedPoint point = fromLease(reply);
  if (!isPointAddress(point.url)) return std::nullopt;
  // An unset budget compares as unequal, so a missing max_bytes is refused like a wrong one.
  if (point.maxBytes != kSpeedLeaseBudgetBytes || !point.expires) return std::nullopt;
  if (!SpeedLeaseApi::speedGrantHasTime(*point.expires)) return std::nullopt;
  return point;
}

std::vector<std::string> SpeedPoint::certificateBlocks(std::string_view pem) {
  std::vector<std::string> blocks;
  size_t from = 0;
  while (true) {
    const size_t begin = pem.find(kPemBegin, from);
    if (begin == std::string_view::npos) break;
    // A begin marker without an end marker stops the scan; complete blocks found earlier are kept.
    const size_t end = pem.find(kPemEnd, begin + kPemBegin.size());
    if (end == std::string_view::npos) break;
    // Both markers stay in the block. With begin at 5 and the 25-character end marker at 100, the
    // block is 120 characters and the search resumes at 125.
    blocks.emplace_back(pem.substr(begin, end + kPemEnd.size() - begin));
    from = end + kPemEnd.size();
  }
  return blocks;
}

}  // namespace quelvo

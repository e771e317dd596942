/*
 * Reads the target host and port out of the first bytes of a proxy client, either an HTTP request
 * line or the SOCKS5 messages. The HTTP path is findHeadEnd(), then parseProxyHead(), which reads
 * a CONNECT target or an absolute URI depending on the method. The SOCKS parsers are called again
 * with a longer buffer while they report incomplete, and their length tells the caller how many
 * bytes were used. Targets are built through withPort(), which turns down an empty host and a port
 * outside 1-65535.
 */
#include "services/lan_proxy_hotspot_service/lan_proxy_head.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>

#include "localization/text_case.h"

namespace quelvo {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr uint16_t kDefaultConnectPort = 443;
constexpr uint16_t kDefaultHttpPort = 80;
constexpr uint8_t kSocksNoAuthentication = 0;
constexpr uint8_t kSocksConnect = 1;
constexpr uint8_t kAtypIpv4 = 1;
constexpr uint8_t kAtypName = 3;
constexpr uint8_t kAtypIpv6 = 4;

// A decimal port of 1-65535; none for anything else (no sign, no blanks, at most five digits).
std::optional<uint32_t> decimal(std::string_view text) {
  // Five digits reach at most 99999, so the sum cannot overflow. 0 and 65536 to 99999 still get
  // through here and are turned down by withPort().
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

std::optional<ProxyTarget> withPort(std::string host, uint32_t port) {
  if (host.empty() || port < 1 || port > 65535) return std::nullopt;
  return ProxyTarget{std::move(host), static_cast<uint16_t>(port)};
}

std::string upper(std::string_view text) {
  std::string out(text);
  out = upperAscii(out);
  return out;
}

std::optional<ProxyTarget> absoluteTarget(std::string_view target) {
  // GLib needs a null-terminated string, and the view points into a longer head. The parse takes
  // absolute URIs only, so "/index.html" gives none.
  const std::string text(target);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(uri);
  const char* scheme = g_uri_get_scheme(uri);
  const int port = g_uri_get_port(uri);
  std::optional<ProxyTarget> out;
  if (host != nullptr && *host != '\0') {
    int schemeDefault = -2;
    if (scheme != nullptr && g_ascii_strcasecmp(scheme, "https") == 0) schemeDefault = 443;
    if (scheme != nullptr && g_ascii_strcasecmp(scheme, "http") == 0) schemeDefault = 80;
    // A port equal to its scheme's default counts as none given.
    const bool explicitPort = port >= 0 && port != schemeDefault;
    out = withPort(host, explicitPort ? static_cast<uint32_t>(port) : kDefaultHttpPort);
  }
  // host and scheme belong to uri; withPort() has its own copy of the host by now.
  g_uri_unref(uri);
  return out;
}

}  // namespace

std::optional<std::size_t> findHeadEnd(std::string_view bytes, std::size_t from) {
  // The marker may be split across two reads, with up to three of its bytes in the part searched
  // before: with from = 10 the search starts at 7.
  const std::size_t start = from > 3 ? from - 3 : 0;
  if (start >= bytes.size()) return std::nullopt;
  const std::size_t at = bytes.find(kHeadEnd, start);
  if (at == std::string_view::npos) return std::nullopt;
  return at + kHeadEnd.size();
}

std::optional<ProxyTarget> parseConnectTarget(std::string_view target) {
  // Brackets keep the colons of an IPv6 address apart from the one before the port: "[::1]:8443"
  // gives host ::1 and port 8443.
  if (target.starts_with('[')) {
    const std::size_t close = target.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view host = target.substr(1, close - 1);
    const std::string_view rest = target.substr(close + 1);
    if (rest.empty()) return withPort(std::string(host), kDefaultConnectPort);
    if (!rest.starts_with(':')) return std::nullopt;
    return withPort(std::string(host), decimal(rest.substr(1)).value_or(kDefaultConnectPort));
  }
  // The host ends at the first colon and the port starts after the last, so "a:b:80" gives host a
  // and port 80, while a bare "::1" has an empty host and fails.
  const std::size_t first = target.find(':');
  if (first == std::string_view::npos) return withPort(std::string(target), kDefaultConnectPort);
  const std::string_view last = target.substr(target.rfind(':') + 1);
  // A last piece that is a number outside the port range closes; one that is no number gives 443.
  const bool digits = !last.empty() && std::all_of(last.begin(), last.end(),
                                                   [](char c) { return c >= '0' && c <= '9'; });
  // "h:123456" has too many digits for decimal() and fails here, "h:70000" fails in withPort(),
  // and "h:" or "h:abc" gives 443.
  if (digits && !decimal(last)) return std::nullopt;
  return withPort(std::string(target.substr(0, first)),
                  digits ? *decimal(last) : kDefaultConnectPort);
}

std::optional<HttpProxyRequest> parseProxyHead(std::string_view head) {
  const std::size_t lineEnd = head.find("\r\n");
  // Without a line break the whole text is the line, since substr() takes npos as the rest.
  // "CONNECT h:443 HTTP/1.1" is split at its first two blanks, and what follows the target is not
  // looked at.
  const std::string_view line = head.substr(0, lineEnd);
  const std::size_t firstBlank = line.find(' ');
  if (firstBlank == std::string_view::npos || firstBlank == 0) return std::nullopt;
  const std::string_view rest = line.substr(firstBlank + 1);
  const std::string_view target = rest.substr(0, rest.find(' '));
  if (target.empty()) return std::nullopt;
  HttpProxyRequest out;
  out.connect = upper(line.substr(0, firstBlank)) == "CONNECT";
  auto parsed = out.connect ? parseConnectTarget(target) : absoluteTarget(target);
  if (!parsed) return std::nullopt;
  out.target = std::move(*parsed);
  return out;
}

// Byte 1 holds the count of methods that follow. 05 02 00 02 takes 2 + 2 = 4 bytes and is
// accepted; a count of 0 is complete at two bytes and refused. The version byte is left to the
// caller, which has already used it to choose SOCKS.
SocksGreeting parseSocksGreeting(std::string_view bytes) {
  if (bytes.size() < 2) return {};
  const std::size_t methods = static_cast<uint8_t>(bytes[1]);
  if (bytes.size() < methods + 2) return {};
  const std::string_view offered = bytes.substr(2, methods);
  const bool noAuthentication =
      offered.find(static_cast<char>(kSocksNoAuthentication)) != std::string_view::npos;
  return {noAuthentication ? SocksStep::accepted : SocksStep::refused, methods + 2};
}

SocksRequest parseSocksRequest(std::string_view bytes) {
  SocksRequest out;
  // The address type sits in byte 3, so the request cannot be sized before four bytes are in.
  if (bytes.size() < 4) return out;
  if (static_cast<uint8_t>(bytes[0]) != kSocksVersion) {
    out.step = SocksStep::refused;
    return out;
  }
  const auto command = static_cast<uint8_t>(bytes[1]);
  const auto type = static_cast<uint8_t>(bytes[3]);
  std::size_t addressLength = 0;
  std::size_t addressStart = 4;
  if (type == kAtypIpv4) {
    addressLength = 4;
  } else if (type == kAtypIpv6) {
    addressLength = 16;
  } else if (type == kAtypName) {
    // A name carries its length, up to 255, in the byte before it, so its size depends on a fifth
    // byte.
    if (bytes.size() < 5) return out;
    addressLength = static_cast<uint8_t>(bytes[4]);
    addressStart = 5;
  } else {
    out.step = SocksStep::refused;
    out.refusal = SocksReply::addressTypeNotSupported;
    return out;
  }
  // The last two bytes are the port. A four-letter name makes 5 + 4 + 2 = 11 bytes, an IPv4
  // address 4 + 4 + 2 = 10.
  const std::size_t length = addressStart + addressLength + 2;
  if (bytes.size() < length) return out;
  out.length = length;
  if (command != kSocksConnect) {
    out.step = SocksStep::refused;
    out.refusal = SocksReply::commandNotSupported;
    return out;
  }
  const std::string_view raw = bytes.substr(addressStart, addressLength);
  std::string host;
  if (type == kAtypName) {
    host = std::string(raw);
  } else {
    GInetAddress* a = g_inet_address_new_from_bytes(
        reinterpret_cast<const guint8*>(raw.data()),
        type == kAtypIpv4 ? G_SOCKET_FAMILY_IPV4 : G_SOCKET_FAMILY_IPV6);
    gchar* text = g_inet_address_to_string(a);
    host = text;
    g_free(text);
    g_object_unref(a);
  }
  // The port is big-endian: 0x01 0xBB gives 256 + 187 = 443. The inner casts keep a byte above 127
  // from being sign-extended.
  const uint32_t port = (static_cast<uint32_t>(static_cast<uint8_t>(bytes[length - 2])) << 8) |
                        static_cast<uint8_t>(bytes[length - 1]);
  auto target = withPort(std::move(host), port);
  // An empty name or port 0 ends here.
  if (!target) {
    out.step = SocksStep::refused;
    out.refusal = SocksReply::notAllowed;
    return out;
  }
  out.step = SocksStep::accepted;
  out.target = std::move(*target);
  return out;
}

std::string socksReply(SocksReply reply) {
  std::string out{static_cast<char>(kSocksVersion), static_cast<char>(reply), 0,
                  static_cast<char>(kAtypIpv4)};
  // Four address bytes and two port bytes, which makes 4 + 6 = 10 in total.
  out.append(6, '\0');
  return out;
}

}  // namespace quelvo

// Hand-written: no kept library reads these links. The authority goes through GUri; the query, the
// VMess payload and every value are checked here before anything is built.
#include "services/my_vpn/protocols/share_link_parser.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "foundation/base64.h"
#include "foundation/json_util.h"
#include "models/lenient_text.h"
#include "models/protocol_artifact.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/separated_text.h"

namespace quelvo {
namespace {

using ShareLinkParserJson = nlohmann::ordered_json;
using F = VPNProtocolFactory;
using Params = std::map<std::string, std::string>;

Error refusal(std::string why) { return Error{0, "share link: " + std::move(why)}; }

// "%"-escapes undone; a broken escape or bytes that are not UTF-8 give none.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || !g_ascii_isxdigit(text[i + 1]) || !g_ascii_isxdigit(text[i + 2]))
      return std::nullopt;
    out.push_back(static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                                    g_ascii_xdigit_value(text[i + 2])));
    i += 2;
  }
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) return std::nullopt;
  return out;
}

struct Authority {
  std::string userInfo;  // still encoded
  std::string host;      // IPv6 without brackets
  int port = -1;
  Params query;
};

std::optional<Params> queryParams(std::string_view query) {
  Params params;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view pair = query.substr(start, end - start);
    start = end + 1;
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    auto key = percentDecoded(pair.substr(0, eq));
    auto value = percentDecoded(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
    if (!key || !value) return std::nullopt;
    params.emplace(std::move(*key), std::move(*value));  // the first one of a name counts
  }
  return params;
}

Result<Authority> authorityOf(std::string_view link) {
  const std::string text(link);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    if (error) g_error_free(error);
    return refusal("not a URI");
  }
  Authority out;
  if (const char* user = g_uri_get_userinfo(uri)) out.userInfo = user;
  if (const char* host = g_uri_get_host(uri)) out.host = host;
  out.port = g_uri_get_port(uri);
  const char* query = g_uri_get_query(uri);
  std::optional<Params> params = queryParams(query ? query : "");
  g_uri_unref(uri);
  if (!params) return refusal("a query value is not well escaped");
  out.query = std::move(*params);
  if (!F::_isValidHost(out.host)) return refusal("no usable host");
  if (out.port < 1 || out.port > 65535) return refusal("no port");
  return out;
}

std::string param(const Params& params, const char* key, std::string fallback = {}) {
  auto it = params.find(key);
  return it == params.end() || it->second.empty() ? fallback : it->second;
}

bool isHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isxdigit(c) != 0; });
}

bool isPrintable(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// A REALITY public key: base64 of 32 bytes without padding, in the URL-safe form xray reads
// (links written with the standard alphabet are taken too).
std::optional<std::string> realityKey(std::string_view key) {
  if (key.size() != 43) return std::nullopt;
  if (!std::all_of(key.begin(), key.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '+' || c == '/';
      })) {
    return std::nullopt;
  }
  const auto bytes = decodeArtifactBase64(key);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  return base64Encode(*bytes, Base64Alphabet::urlSafe, false);
}

constexpr std::array<std::string_view, 11> kNetworks = {
    "tcp", "raw", "kcp", "ws", "http", "h2", "quic", "grpc", "xhttp", "splithttp", "httpupgrade"};

constexpr std::array<std::string_view, 12> kFingerprints = {
    "chrome", "firefox", "safari", "ios",        "android",          "edge",
    "360",    "qq",      "random", "randomized", "randomizednoalpn", "unsafe"};
constexpr std::array<std::string_view, 4> kXhttpModes = {"auto", "packet-up", "stream-up",
                                                         "stream-one"};

template <size_t N>
bool shareLinkAmong(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

struct Transport {
  std::string network = "tcp";
  std::string security = "none";
  std::string sni, fingerprint, alpn, publicKey, shortId, spiderX, path, host, serviceName, mode;
};

// The stream settings of a transport; an unknown network or security, or a value xray could not
// take, refuses.
Result<ShareLinkParserJson> streamSettings(const Transport& t) {
  for (const std::string* value : {&t.sni, &t.fingerprint, &t.alpn, &t.publicKey, &t.shortId,
                                   &t.spiderX, &t.path, &t.host, &t.serviceName, &t.mode}) {
    if (!isPrintable(*value)) return refusal("a value holds control characters");
  }
  std::string network = lowerAscii(t.network);
  if (std::find(kNetworks.begin(), kNetworks.end(), network) == kNetworks.end())
    return refusal("unknown transport \"" + t.network + "\"");
  if (network == "h2") network = "http";
  if (network == "splithttp") network = "xhttp";
  if (network == "tcp") network = "raw";

  ShareLinkParserJson stream = ShareLinkParserJson::object();
  stream["network"] = network;
  stream["security"] = t.security;
  if (!t.sni.empty() && !F::_isValidHost(t.sni)) return refusal("the sni is not a host name");
  if (!t.fingerprint.empty() && !shareLinkAmong(kFingerprints, t.fingerprint))
    return refusal("unknown fingerprint \"" + t.fingerprint + "\"");
  ShareLinkParserJson alpn = ShareLinkParserJson::array();
  if (!t.alpn.empty()) {
    for (std::string_view piece : separatedPieces(t.alpn, ',')) {
      const std::string item = trimText(piece);
      if (item.empty()) return refusal("an empty alpn entry");
      alpn.push_back(item);
    }
  }
  if (t.security == "tls") {
    ShareLinkParserJson tls = ShareLinkParserJson::object();
    if (!t.sni.empty()) tls["serverName"] = t.sni;
    if (!t.fingerprint.empty()) tls["fingerprint"] = t.fingerprint;
    if (!alpn.empty()) tls["alpn"] = alpn;
    stream["tlsSettings"] = std::move(tls);
  } else if (t.security == "reality") {
    const auto publicKey = realityKey(t.publicKey);
    if (!publicKey) return refusal("the reality public key is not usable");
    if (t.sni.empty()) return refusal("reality without a server name");
    if (t.shortId.size() > 16 || t.shortId.size() % 2 != 0 || !isHex(t.shortId))
      return refusal("the reality short id is not hexadecimal");
    ShareLinkParserJson reality = ShareLinkParserJson::object();
    if (!t.sni.empty()) reality["serverName"] = t.sni;
    reality["fingerprint"] = t.fingerprint.empty() ? "chrome" : t.fingerprint;
    reality["publicKey"] = *publicKey;
    reality["shortId"] = t.shortId;
    if (!t.spiderX.empty()) reality["spiderX"] = t.spiderX;
    stream["realitySettings"] = std::move(reality);
  } else if (t.security != "none") {
    return refusal("unknown security \"" + t.security + "\"");
  }
  const std::string path = t.path.empty() ? "/" : t.path;
  if (network == "ws") {
    ShareLinkParserJson ws = {{"path", path}};
    if (!t.host.empty()) ws["headers"] = {{"Host", t.host}};
    stream["wsSettings"] = std::move(ws);
  } else if (network == "grpc") {
    if (!t.mode.empty() && t.mode != "gun" && t.mode != "multi")
      return refusal("unknown gRPC mode \"" + t.mode + "\"");
    stream["grpcSettings"] = {{"serviceName", t.serviceName.empty() ? t.path : t.serviceName},
                              {"multiMode", t.mode == "multi"}};
  } else if (network == "xhttp") {
    if (!t.mode.empty() && !shareLinkAmong(kXhttpModes, t.mode))
      return refusal("unknown XHTTP mode \"" + t.mode + "\"");
    ShareLinkParserJson xhttp = {{"path", path}, {"mode", t.mode.empty() ? "auto" : t.mode}};
    if (!t.host.empty()) xhttp["host"] = t.host;
    stream["xhttpSettings"] = std::move(xhttp);
  } else if (network == "httpupgrade") {
    ShareLinkParserJson upgrade = {{"path", path}};
    if (!t.host.empty()) upgrade["host"] = t.host;
    stream["httpupgradeSettings"] = std::move(upgrade);
  } else if (network == "http") {
    ShareLinkParserJson http = {{"path", path}};
    if (!t.host.empty()) http["host"] = ShareLinkParserJson::array({t.host});
    stream["httpSettings"] = std::move(http);
  }
  return stream;
}

Transport transportFromQuery(const Params& q, std::string defaultSecurity) {
  Transport t;
  t.network = param(q, "type", "tcp");
  t.security = param(q, "security", std::move(defaultSecurity));
  t.sni = param(q, "sni", param(q, "peer"));
  t.fingerprint = param(q, "fp");
  t.alpn = param(q, "alpn");
  t.publicKey = param(q, "pbk");
  t.shortId = param(q, "sid");
  t.spiderX = param(q, "spx");
  t.path = param(q, "path");
  t.host = param(q, "host");
  t.serviceName = param(q, "serviceName");
  t.mode = param(q, "mode");
  return t;
}

Result<ShareLinkParserJson> withStream(ShareLinkParserJson outbound, const Transport& transport) {
  auto stream = streamSettings(transport);
  if (!stream) return stream.error();
  outbound["streamSettings"] = std::move(*stream);
  return outbound;
}

ShareLinkParserJson server(const std::string& host, int port) {
  return {{"address", host}, {"port", port}};
}

Result<ShareLinkParserJson> vlessOutbound(std::string_view link) {
  auto a = authorityOf(link);
  if (!a) return a.error();
  const auto id = percentDecoded(a->userInfo);
  if (!id || !F::_isValidUuid(*id)) return refusal("the user id is not a UUID");
  ShareLinkParserJson user = {{"id", trimText(*id)},
                              {"encryption", param(a->query, "encryption", "none")}};
  if (user["encryption"] != "none") return refusal("unknown encryption");
  const std::string flow = param(a->query, "flow");
  if (!flow.empty()) {
    if (flow != "xtls-rprx-vision" && flow != "xtls-rprx-vision-udp443")
      return refusal("unknown flow \"" + flow + "\"");
    user["flow"] = flow;
  }
  ShareLinkParserJson vnext = server(a->host, a->port);
  vnext["users"] = ShareLinkParserJson::array({std::move(user)});
  ShareLinkParserJson outbound = {
      {"tag", "proxy"},
      {"protocol", "vless"},
      {"settings", {{"vnext", ShareLinkParserJson::array({std::move(vnext)})}}}};
  return withStream(std::move(outbound), transportFromQuery(a->query, "none"));
}

Result<ShareLinkParserJson> trojanOutbound(std::string_view link) {
  auto a = authorityOf(link);
  if (!a) return a.error();
  const auto password = percentDecoded(a->userInfo);
  if (!password || F::_isBlank(*password) || !isPrintable(*password)) return refusal("no password");
  ShareLinkParserJson entry = server(a->host, a->port);
  entry["password"] = *password;
  ShareLinkParserJson outbound = {
      {"tag", "proxy"},
      {"protocol", "trojan"},
      {"settings", {{"servers", ShareLinkParserJson::array({std::move(entry)})}}}};
  return withStream(std::move(outbound), transportFromQuery(a->query, "tls"));
}

// "method:password", as base64 or (for newer ciphers) written out.
std::optional<std::pair<std::string, std::string>> credentials(std::string_view userInfo) {
  std::optional<std::string> decoded = F::_decodeFlexibleBase64(userInfo);
  if (!decoded || !F::_hasCredentialSeparator(*decoded)) decoded = percentDecoded(userInfo);
  if (!decoded || !F::_hasCredentialSeparator(*decoded) || !isPrintable(*decoded))
    return std::nullopt;
  const size_t colon = decoded->find(':');
  return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

Result<ShareLinkParserJson> shadowsocksOutbound(std::string_view link) {
  auto a = authorityOf(link);
  if (!a) return a.error();
  const auto creds = credentials(a->userInfo);
  if (!creds || F::_isBlank(creds->first) || F::_isBlank(creds->second))
    return refusal("no method and password");
  ShareLinkParserJson entry = server(a->host, a->port);
  entry["method"] = creds->first;
  entry["password"] = creds->second;
  return ShareLinkParserJson{
      {"tag", "proxy"},
      {"protocol", "shadowsocks"},
      {"settings", {{"servers", ShareLinkParserJson::array({std::move(entry)})}}}};
}

Result<ShareLinkParserJson> socksOutbound(std::string_view link) {
  auto a = authorityOf(link);
  if (!a) return a.error();
  ShareLinkParserJson entry = server(a->host, a->port);
  if (!trimText(a->userInfo).empty()) {
    const auto creds = credentials(a->userInfo);
    if (!creds) return refusal("no user and password");
    entry["users"] =
        ShareLinkParserJson::array({{{"user", creds->first}, {"pass", creds->second}}});
  }
  return ShareLinkParserJson{
      {"tag", "proxy"},
      {"protocol", "socks"},
      {"settings", {{"servers", ShareLinkParserJson::array({std::move(entry)})}}}};
}

std::string textOf(const nlohmann::json* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number_integer() || value->is_number_unsigned()) return jsonText(*value);
  return "\x01";  // any other type is no usable value, and refuses as a control character
}

Result<ShareLinkParserJson> vmessOutbound(std::string_view link) {
  const auto payload = F::_decodeFlexibleBase64(link.substr(8));
  if (!payload) return refusal("the VMess payload is not base64");
  const nlohmann::json info = parseJsonBounded(*payload);
  if (!info.is_object()) return refusal("the VMess payload is not a JSON object");
  const auto* add = jsonMember(info, "add");
  const auto* port = jsonMember(info, "port");
  const auto* id = jsonMember(info, "id");
  if (!add || !F::_isValidHostValue(*add)) return refusal("no usable host");
  if (!port || !F::_validPortValue(*port)) return refusal("no port");
  if (!id || !F::_isValidUuidValue(*id)) return refusal("the user id is not a UUID");
  const std::string alterText = textOf(jsonMember(info, "aid"));
  const auto alterId =
      alterText.empty() ? std::optional<uint64_t>(0) : F::_parseUnsigned(alterText, 65535);
  if (!alterId) return refusal("the alter id is not a number");
  const std::string cipher = textOf(jsonMember(info, "scy"));
  ShareLinkParserJson user = {{"id", trimText(id->get<std::string>())},
                              {"alterId", *alterId},
                              {"security", cipher.empty() ? "auto" : cipher}};
  ShareLinkParserJson vnext = {{"address", trimText(add->get<std::string>())},
                               {"port", *F::_parseUnsigned(jsonText(*port), 65535)},
                               {"users", ShareLinkParserJson::array({std::move(user)})}};
  Transport t;
  t.network = textOf(jsonMember(info, "net"));
  if (t.network.empty()) t.network = "tcp";
  const std::string tls = textOf(jsonMember(info, "tls"));
  t.security = tls.empty() ? "none" : tls;
  t.sni = textOf(jsonMember(info, "sni"));
  t.fingerprint = textOf(jsonMember(info, "fp"));
  t.alpn = textOf(jsonMember(info, "alpn"));
  t.path = textOf(jsonMember(info, "path"));
  t.host = textOf(jsonMember(info, "host"));
  if (t.security == "reality") return refusal("VMess takes no reality");
  ShareLinkParserJson outbound = {
      {"tag", "proxy"},
      {"protocol", "vmess"},
      {"settings", {{"vnext", ShareLinkParserJson::array({std::move(vnext)})}}}};
  return withStream(std::move(outbound), t);
}

}  // namespace

Result<std::string> ShareLinkParser::toXrayJson(std::string_view input) {
  if (input.size() > kMaxLinkBytes) return refusal("the link is too long");
  const std::string link = trimText(input);
  const size_t sep = link.find("://");
  if (sep == std::string::npos) return refusal("no scheme");
  const std::string scheme = lowerAscii(std::string_view(link).substr(0, sep));
  Result<ShareLinkParserJson> proxy = refusal("unknown scheme \"" + scheme + "\"");
  if (scheme == "vless") proxy = vlessOutbound(link);
  if (scheme == "vmess") proxy = vmessOutbound(link);
  if (scheme == "trojan") proxy = trojanOutbound(link);
  if (scheme == "ss") proxy = shadowsocksOutbound(link);
  if (scheme == "socks") proxy = socksOutbound(link);
  if (!proxy) return proxy.error();

  ShareLinkParserJson config = ShareLinkParserJson::object();
  config["log"] = {{"loglevel", "warning"}};
  config["inbounds"] =
      ShareLinkParserJson::array({{{"tag", "socks-in"},
                                   {"listen", "127.0.0.1"},
                                   {"port", kInboundPort},
                                   {"protocol", "socks"},
                                   {"settings", {{"auth", "noauth"}, {"udp", true}}}}});
  config["outbounds"] = ShareLinkParserJson::array({std::move(*proxy),
                                                    {{"tag", "direct"}, {"protocol", "freedom"}},
                                                    {{"tag", "block"}, {"protocol", "blackhole"}}});
  config["dns"] = {{"servers", ShareLinkParserJson::array({"1.1.1.1", "8.8.8.8"})}};
  config["routing"] = {{"domainStrategy", "AsIs"}, {"rules", ShareLinkParserJson::array()}};
  // Every value above is set only when present, so there is no null to remove; values were checked
  // as UTF-8, so the dump cannot fail.
  return config.dump(2);
}

}  // namespace quelvo

// Proxy profile rules: share links pass their own syntax tests and then the share-link parser,
// whose configuration must hold a complete proxy outbound; a JSON profile needs one outbound that
// fits the type. A shadowsocks link must carry "method:password" as base64, so links written with
// plain user information (as Shadowsocks 2022 links are) are refused.
#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "foundation/regex.h"
#include "models/lenient_text.h"
#include "models/protocol_artifact.h"
#include "services/my_vpn/protocols/share_link_parser.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/separated_text.h"

namespace quelvo {
namespace {

using T = VPNProtocolType;
using Json = nlohmann::json;

struct ParsedUri {
  std::string userInfo;  // encoded
  std::string host;      // IPv6 without brackets
  int port = -1;
};

std::optional<ParsedUri> parseUri(std::string_view text) {
  const std::string copy(text);
  GError* error = nullptr;
  GUri* uri = g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, &error);
  if (!uri) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  ParsedUri out;
  if (const char* user = g_uri_get_userinfo(uri)) out.userInfo = user;
  if (const char* host = g_uri_get_host(uri)) out.host = host;
  out.port = g_uri_get_port(uri);
  g_uri_unref(uri);
  return out;
}

bool proxyRulesStartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool hasPort(const ParsedUri& uri) { return uri.port >= 1 && uri.port <= 65535; }

bool allowedOutbound(T type, std::string_view protocol) {
  switch (type) {
    case T::vless:
    case T::vlessXhttp:
      return protocol == "vless";
    case T::v2ray:
    case T::xray:
      return protocol == "vmess" || protocol == "vless" || protocol == "trojan";
    case T::shadowsocks:
    case T::outlineVpn:
      return protocol == "shadowsocks";
    default:
      return false;
  }
}

const Json* firstObject(const Json& settings, const char* listKey) {
  const Json* list = jsonMember(settings, listKey);
  if (!list || !list->is_array() || list->empty() || !(*list)[0].is_object()) return nullptr;
  return &(*list)[0];
}

const Json& member(const Json& object, const char* key) {
  static const Json kNull;
  const Json* value = jsonMember(object, key);
  return value ? *value : kNull;
}

}  // namespace

bool VPNProtocolFactory::_isValidProxyConfig(T type, std::optional<std::string_view> input) {
  if (_isBlank(input)) return false;
  const std::string text = trimText(*input);
  if (text.front() == '{') return _isValidProxyJson(type, text);
  const auto uri = parseUri(text);
  if (!uri) return false;
  bool shaped = false;
  switch (type) {
    case T::vless:
    case T::vlessXhttp:
      shaped = proxyRulesStartsWith(text, "vless://") && _hasProxyUriAuthority(text) &&
               _isValidUuid(uri->userInfo);
      break;
    case T::v2ray:
    case T::xray:
      if (proxyRulesStartsWith(text, "vmess://")) {
        shaped = _isValidVmessUri(text);
      } else {
        shaped =
            (proxyRulesStartsWith(text, "vless://") || proxyRulesStartsWith(text, "trojan://")) &&
            _hasProxyUriAuthority(text) &&
            (!proxyRulesStartsWith(text, "vless://") || _isValidUuid(uri->userInfo));
      }
      break;
    case T::shadowsocks:
    case T::outlineVpn:
      shaped = proxyRulesStartsWith(text, "ss://") && _isValidShadowsocksUri(text);
      break;
    default:
      return false;
  }
  return shaped && _nativeProxyParserAccepts(type, text);
}

bool VPNProtocolFactory::_nativeProxyParserAccepts(T type, std::string_view link) {
  const auto config = ShareLinkParser::toXrayJson(link);
  return config && _isValidProxyJson(type, *config);
}

bool VPNProtocolFactory::_isValidProxyJson(T type, std::string_view text) {
  const Json root = parseJsonBounded(text);
  if (!root.is_object()) return false;
  const Json* outbounds = jsonMember(root, "outbounds");
  if (!outbounds || !outbounds->is_array()) return false;
  return std::any_of(outbounds->begin(), outbounds->end(), [&](const Json& outbound) {
    if (!outbound.is_object()) return false;
    const Json* protocol = jsonMember(outbound, "protocol");
    if (!protocol || !protocol->is_string()) return false;
    const auto& name = protocol->get_ref<const std::string&>();
    return allowedOutbound(type, name) && _isValidProxyOutbound(name, outbound);
  });
}

bool VPNProtocolFactory::_isValidProxyOutbound(std::string_view name, const Json& outbound) {
  const Json* settings = jsonMember(outbound, "settings");
  if (!settings || !settings->is_object()) return false;
  if (name == "vless" || name == "vmess") {
    const Json* server = firstObject(*settings, "vnext");
    if (!server || !_isValidHostValue(member(*server, "address")) ||
        !_validPortValue(member(*server, "port"))) {
      return false;
    }
    const Json* user = firstObject(*server, "users");
    return user && _isValidUuidValue(member(*user, "id"));
  }
  const Json* server = firstObject(*settings, "servers");
  if (!server || !_isValidHostValue(member(*server, "address")) ||
      !_validPortValue(member(*server, "port")) ||
      !_isNonBlankString(member(*server, "password"))) {
    return false;
  }
  return name != "shadowsocks" || _isNonBlankString(member(*server, "method"));
}

bool VPNProtocolFactory::_hasProxyUriAuthority(std::string_view link) {
  const auto uri = parseUri(link);
  return uri && !trimText(uri->userInfo).empty() && _isValidHost(uri->host) && hasPort(*uri);
}

bool VPNProtocolFactory::_isValidShadowsocksUri(std::string_view link) {
  if (!proxyRulesStartsWith(link, "ss://")) return false;
  const auto uri = parseUri(link);
  return uri && _isValidHost(uri->host) && hasPort(*uri) &&
         _isValidShadowsocksCredentials(uri->userInfo);
}

bool VPNProtocolFactory::_isValidShadowsocksCredentials(std::string_view info) {
  if (trimText(info).empty()) return false;
  const auto decoded = _decodeFlexibleBase64(info);
  return decoded && _hasCredentialSeparator(*decoded);
}

bool VPNProtocolFactory::_hasCredentialSeparator(std::string_view text) {
  const size_t colon = text.find(':');
  return colon != std::string_view::npos && colon >= 1 && colon + 1 < text.size();
}

std::optional<std::string> VPNProtocolFactory::_decodeFlexibleBase64(std::string_view text) {
  auto bytes = decodeArtifactBase64(trimText(text));
  if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr))
    return std::nullopt;
  return bytes;
}

bool VPNProtocolFactory::_isValidVmessUri(std::string_view link) {
  if (!proxyRulesStartsWith(link, "vmess://")) return false;
  const auto payload = _decodeFlexibleBase64(link.substr(8));
  if (!payload) return false;
  const Json info = parseJsonBounded(*payload);
  if (!info.is_object()) return false;
  static constexpr std::array<std::string_view, 8> kNetworks = {"tcp",  "kcp",  "ws",   "h2",
                                                                "http", "quic", "grpc", "xhttp"};
  const Json& net = member(info, "net");
  return _isValidHostValue(member(info, "add")) && _validPortValue(member(info, "port")) &&
         _isValidUuidValue(member(info, "id")) && net.is_string() &&
         std::find(kNetworks.begin(), kNetworks.end(), net.get_ref<const std::string&>()) !=
             kNetworks.end();
}

bool VPNProtocolFactory::_isValidUuid(std::string_view text) {
  static const Regex uuid =
      Regex::compile("^(?:[0-9a-fA-F]{32}|[0-9a-fA-F]{8}-(?:[0-9a-fA-F]{4}-){3}[0-9a-fA-F]{12})\\z")
          .value();
  return uuid.matches(trimText(text));
}

bool VPNProtocolFactory::_isValidUuidValue(const Json& value) {
  return value.is_string() && _isValidUuid(value.get_ref<const std::string&>());
}

bool VPNProtocolFactory::_isValidSocksConfig(std::optional<std::string_view> input) {
  if (_isBlank(input)) return false;
  const std::string text = trimText(*input);
  if (!proxyRulesStartsWith(text, "socks://")) {
    std::map<std::string, std::string> values;
    std::optional<std::string> host;
    static constexpr std::array<std::string_view, 4> kHostKeys = {"proxyipaddress", "host",
                                                                  "server", "ip"};
    for (std::string_view line : separatedPieces(text, '\n')) {
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const size_t eq = line.find('=');
      if (eq == std::string_view::npos || eq == 0 || eq + 1 == line.size()) continue;
      values[normalisedName(line.substr(0, eq))] = trimText(line.substr(eq + 1));
    }
    for (std::string_view key : kHostKeys) {
      if (auto it = values.find(std::string(key)); it != values.end()) {
        host = it->second;
        break;
      }
    }
    auto port = values.find("port");
    return host && _isValidHost(*host) && port != values.end() && _validPortValue(port->second);
  }
  const auto uri = parseUri(text);
  if (!uri || !_isValidHost(uri->host) || !hasPort(*uri)) return false;
  if (!uri->userInfo.empty()) {
    const auto decoded = _decodeFlexibleBase64(uri->userInfo);
    if (!decoded || !_hasCredentialSeparator(*decoded)) return false;
  }
  return ShareLinkParser::toXrayJson(text).ok();
}

}  // namespace quelvo

// The profile text of a service for one protocol type: which artifacts are tried in which order,
// how each is decoded and accepted, and how an accepted text is normalised.
#include <glib.h>

#include <algorithm>
#include <map>

#include "foundation/regex.h"
#include "models/active_service.h"
#include "models/lenient_text.h"
#include "models/protocol_artifact.h"
#include "models/service_protocol.h"
#include "services/my_vpn/protocols/ip_literal.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/separated_text.h"

namespace quelvo {
namespace {

using T = VPNProtocolType;
using Kinds = std::vector<std::string>;

const Regex& profileTextCompiled(const char* pattern, bool caseless = false) {
  static std::map<std::pair<const char*, bool>, Regex> cache;
  const auto key = std::make_pair(pattern, caseless);
  auto it = cache.find(key);
  if (it == cache.end()) {
    it = cache.emplace(key, Regex::compile(pattern, RegexOptions{.caseless = caseless}).value())
             .first;
  }
  return it->second;
}

// The artifact kinds tried for a type, in order; a type without a row has none.
struct KindsRow {
  std::vector<T> types;
  Kinds kinds;
};

const Kinds& kindsOf(T type) {
  static const std::vector<KindsRow> rows{
      {{T::socks5}, {"return_txt", "client_url_txt"}},
      {{T::vlessXhttp}, {"xhttp_client_url_txt", "vless_xhttp_client_url_txt"}},
      {{T::shadowsocks, T::outlineVpn}, {"client_key_txt", "return_txt"}},
      {{T::vless, T::v2ray, T::xray},
       {"client_url_txt", "return_txt", "client_key_txt", "config_json"}},
      {{T::openvpn}, {"client_ovpn", "client_conf", "openvpn_log", "return_txt"}},
      {{T::hysteria, T::openconnect, T::pptp},
       {"client_url_txt", "client_key_txt", "client_yaml", "client_config_yaml", "credentials_json",
        "client_conf", "config_json", "openvpn_log", "return_txt"}},
      {{T::trustTunnel}, {"trusttunnel_config", "client_url_txt", "return_txt"}},
      {{T::quelvoKestrix}, {"config_json"}},
  };
  static const Kinds none;
  for (const KindsRow& row : rows) {
    if (std::find(row.types.begin(), row.types.end(), type) != row.types.end()) return row.kinds;
  }
  return none;
}

std::optional<int64_t> peerNumber(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) {
    const int digit = c - '0';
    if (value > (INT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::string> VPNProtocolFactory::getConfigForService(const ActiveService& service,
                                                                   T protocol) {
  if (!service.allowsVpnProtocol(wireName(protocol))) return std::nullopt;
  const T recordType = protocol == T::vlessXhttp ? T::vless : protocol;
  for (const ServiceProtocol& record : service.protocols) {
    if (typeFromServiceProtocol(record) != recordType) continue;
    auto text = getConfigFromProtocol(record, protocol);
    if (!text || _isBlank(*text)) continue;
    if (protocol == T::wireguard || protocol == T::vlessXhttp) return text;
    return _withMobileSafeMtu(protocol, std::move(*text));
  }
  if (protocol != T::wireguard) return std::nullopt;
  const auto legacy = decodeBase64ToString(service.configBase64);
  if (!legacy || !isValidWireGuardConfig(*legacy)) return std::nullopt;
  return normalizeWireGuardAddresses(*legacy);
}

std::optional<std::string> VPNProtocolFactory::getConfigFromProtocol(const ServiceProtocol& record,
                                                                     T protocol) {
  switch (protocol) {
    case T::quelvo:
    case T::wireguard:
      for (const std::string& artefact : _orderedPeerConfigArtefacts(record)) {
        auto text = decodeBase64ToString(artefact);
        if (!text) continue;
        if (protocol == T::quelvo && isValidQuelvoConfig(*text)) return text;
        if (protocol == T::wireguard && isValidWireGuardConfig(*text))
          return normalizeWireGuardAddresses(*text);
      }
      return std::nullopt;
    case T::openvpn:
      if (record.effectiveServerImplementation() == "softether") return std::nullopt;
      return _firstValidDecodedArtefact(record, protocol, kindsOf(protocol));
    case T::hysteria:
    case T::openconnect:
    case T::pptp:
      // One candidate only: the first kind that holds anything, decoded or nothing.
      return decodeBase64ToString(record.firstArtefactByKeys(kindsOf(protocol)));
    case T::lightway:
      return _validatedLightwayConfig(record);
    case T::strongswan:
    case T::ikev2Ipsec:
      return _validatedIkeV2Artifact(record);
    case T::softether:
      return _validatedSoftEtherProfile(record);
    case T::quelvoKestrix:
    case T::socks5:
    case T::vlessXhttp:
    case T::shadowsocks:
    case T::outlineVpn:
    case T::vless:
    case T::v2ray:
    case T::xray:
    case T::trustTunnel:
      return _firstValidDecodedArtefact(record, protocol, kindsOf(protocol));
  }
  return std::nullopt;
}

bool VPNProtocolFactory::isValidConfigForProtocol(T protocol,
                                                  std::optional<std::string_view> text) {
  if (!text) return false;
  switch (protocol) {
    case T::quelvo:
      return isValidQuelvoConfig(text);
    case T::quelvoKestrix:
      return KestrixVPNProtocol::hasEnvelope(text) ||
             KestrixVPNProtocol::isEnrollmentDescriptor(text);
    case T::wireguard:
      return isValidWireGuardConfig(text);
    case T::socks5:
      return _isValidSocksConfig(text);
    case T::vlessXhttp:
    case T::shadowsocks:
    case T::outlineVpn:
    case T::vless:
    case T::v2ray:
    case T::xray:
      return _isValidProxyConfig(protocol, text);
    case T::openvpn:
    case T::softether:
      return _isValidSafeOpenVpnProfile(text);
    case T::hysteria:
    case T::openconnect:
    case T::pptp:
      return !_isBlank(text);
    case T::lightway:
      return false;
    case T::strongswan:
    case T::ikev2Ipsec:
      return _isValidIkeV2CredentialsJson(text);
    case T::trustTunnel:
      return trustTunnelConfigFromRaw(text).has_value();
  }
  return false;
}

std::optional<std::string> VPNProtocolFactory::decodeBase64ToString(
    std::optional<std::string_view> text) {
  if (_isBlank(text)) return std::nullopt;
  // Bounds, "%"-escapes, both alphabets and missing padding are the artifact decoder's.
  const auto bytes = decodeArtifactBase64(trimText(*text));
  if (!bytes) return std::nullopt;
  if (!g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr))
    return std::nullopt;
  return trimText(*bytes);
}

std::string VPNProtocolFactory::normalizeWireGuardAddresses(std::string_view text) {
  // Possessive runs keep the patterns linear; "[^\r\n]" and "\z" leave a line that still ends in a
  // carriage return alone.
  const Regex& address = profileTextCompiled("^(\\s*+Address\\s*+=\\s*+)([^\\r\\n]*+)\\z", true);
  const Regex& allowed = profileTextCompiled("^(\\s*+AllowedIPs\\s*+=\\s*+)([^\\r\\n]*+)\\z", true);
  std::vector<std::string> lines = separatedCopies(text, '\n');
  std::string section;
  for (std::string& line : lines) {
    const std::string trimmed = trimText(line);
    if (!trimmed.empty() && trimmed[0] == '[') {
      section = lowerAscii(trimmed);
      continue;
    }
    if (section == "[interface]") {
      const auto m = address.match(line);
      if (!m) continue;
      bool extended = false;
      std::vector<std::string> items = separatedCopies(m->group(2), ',');
      for (std::string& item : items) {
        item = trimText(item);
        if (isIpv4Literal(item)) {
          item += "/32";
          extended = true;
        } else if (isIpv6Literal(item)) {
          item += "/128";
          extended = true;
        }
      }
      if (extended) line = m->group(1) + joinedPieces(items, ", ");
    } else if (section == "[peer]") {
      const auto m = allowed.match(line);
      // An empty line is one the rules pass over; filling it would make the profile invalid.
      if (!m || m->group(2).find(':') != std::string::npos || _isBlank(m->group(2))) continue;
      line = m->group(1) + m->group(2) + ", ::/0";
    }
  }
  return joinedPieces(lines, "\n");
}

std::string VPNProtocolFactory::applyMobileSafeOpenVpnMtu(std::string_view text) {
  bool tunMtu = false;
  bool mssfix = false;
  std::optional<std::string> block;
  for (std::string_view raw : separatedPieces(text, '\n')) {
    const std::string line = trimText(raw);
    if (line.empty()) continue;
    if (block) {
      if (line == "</" + *block + ">") block.reset();
      continue;
    }
    if (line.front() == '<' && line.back() == '>' && line.rfind("</", 0) != 0) {
      block = trimText(std::string_view(line).substr(1, line.size() - 2));
      continue;
    }
    if (line.front() == '#' || line.front() == ';') continue;
    const size_t end = line.find_first_of(" \t\f\v\r");
    const std::string directive = lowerAscii(line.substr(0, end));
    if (directive == "tun-mtu") tunMtu = true;
    if (directive == "mssfix") mssfix = true;
  }
  std::string out(text);
  if (tunMtu && mssfix) return out;
  if (out.empty() || out.back() != '\n') out += '\n';
  if (!tunMtu) out += "tun-mtu 1300\n";
  if (!mssfix) out += "mssfix 1300\n";
  return out;
}

std::optional<std::string> VPNProtocolFactory::_firstValidDecodedArtefact(
    const ServiceProtocol& record, T protocol, const Kinds& kinds) {
  for (const std::string& kind : kinds) {
    auto text = decodeBase64ToString(record.firstArtefactByKeys({kind}));
    if (text && isValidConfigForProtocol(protocol, *text)) return text;
  }
  return std::nullopt;
}

std::vector<std::string> VPNProtocolFactory::_orderedPeerConfigArtefacts(
    const ServiceProtocol& record) {
  struct Peer {
    int64_t number;
    std::string kind;
    std::string value;
  };
  const Regex& peerKind = profileTextCompiled("^peer([0-9]+)_conf\\z");
  std::vector<Peer> peers;
  std::optional<std::string> peerConf;
  std::optional<std::string> clientConf;
  for (const auto& [kind, value] : record.effectiveArtefacts()) {
    if (_isBlank(value)) continue;
    if (kind == "peer_conf" && !peerConf) peerConf = value;
    if (kind == "client_conf" && !clientConf) clientConf = value;
    const auto m = peerKind.match(kind);
    if (!m) continue;
    const auto number = peerNumber(m->group(1));
    if (!number || *number <= 0) continue;
    peers.push_back({*number, kind, value});
  }
  std::stable_sort(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) {
    return a.number != b.number ? a.number < b.number : a.kind < b.kind;
  });
  std::vector<std::string> out;
  out.reserve(peers.size() + 2);
  for (Peer& peer : peers) out.push_back(std::move(peer.value));
  if (peerConf) out.push_back(*peerConf);
  if (clientConf) out.push_back(*clientConf);
  return out;
}

std::string VPNProtocolFactory::_withMobileSafeMtu(T protocol, std::string text) {
  if (protocol == T::openvpn || protocol == T::softether) return applyMobileSafeOpenVpnMtu(text);
  return text;
}

}  // namespace quelvo

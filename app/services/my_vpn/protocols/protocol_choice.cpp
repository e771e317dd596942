// Which protocols a service declares, holds a usable profile for and can run here, in the order
// the user sees them, and which one to pick.
#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <set>

#include "foundation/regex.h"
#include "models/active_service.h"
#include "models/lenient_text.h"
#include "models/service_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {
namespace {

using T = VPNProtocolType;
using Types = std::vector<T>;

constexpr std::array<T, 1> kLeading{T::quelvoKestrix};
constexpr std::array<T, 11> kFallbackOrder{
    T::quelvo, T::wireguard,  T::openvpn,     T::vless,  T::vlessXhttp, T::xray,
    T::v2ray,  T::outlineVpn, T::shadowsocks, T::socks5, T::ikev2Ipsec};

int leadingIndex(T type) {
  const auto it = std::find(kLeading.begin(), kLeading.end(), type);
  return it == kLeading.end() ? -1 : static_cast<int>(it - kLeading.begin());
}

std::string sortLabel(T type) {
  return lowerAscii(displayLabel(type == T::quelvo ? T::hysteria : type));
}

bool protocolChoiceContains(const Types& types, T type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

void addOnce(Types& types, T type) {
  if (!protocolChoiceContains(types, type)) types.push_back(type);
}

Types allowedAndSorted(const ActiveService& service, Types types) {
  std::erase_if(types, [&](T type) { return !service.allowsVpnProtocol(wireName(type)); });
  return VPNProtocolFactory::sortProtocolsForDisplay(std::move(types));
}

bool anyOf(const std::set<std::string>& kinds, std::initializer_list<const char*> wanted) {
  return std::any_of(wanted.begin(), wanted.end(),
                     [&](const char* kind) { return kinds.count(kind) > 0; });
}

// Whether a summary record's artifact kinds announce a profile of that type.
bool announces(T type, const std::set<std::string>& kinds) {
  switch (type) {
    case T::quelvo:
    case T::wireguard: {
      static const Regex peer = Regex::compile("^peer[0-9]*+_conf\\z").value();
      return kinds.count("client_conf") > 0 ||
             std::any_of(kinds.begin(), kinds.end(),
                         [](const std::string& kind) { return peer.matches(kind); });
    }
    case T::quelvoKestrix:
      return anyOf(kinds, {"config_json"});
    case T::socks5:
      return anyOf(kinds, {"return_txt", "client_url_txt"});
    case T::vlessXhttp:
      return anyOf(kinds, {"xhttp_client_url_txt"});
    case T::shadowsocks:
    case T::outlineVpn:
      return anyOf(kinds, {"client_key_txt", "return_txt"});
    case T::vless:
    case T::v2ray:
    case T::xray:
      return anyOf(kinds, {"client_url_txt", "return_txt", "client_key_txt", "config_json"});
    case T::openvpn:
      return anyOf(kinds, {"client_ovpn", "client_conf", "openvpn_log", "return_txt"});
    case T::lightway:
      return anyOf(kinds, {"client_config_yaml", "client_yaml"}) &&
             anyOf(kinds, {"ca_certificate", "ca_cert", "ca_crt"});
    case T::strongswan:
    case T::ikev2Ipsec:
      return anyOf(kinds, {"credentials_json"});
    case T::softether:
      return std::any_of(kinds.begin(), kinds.end(), [](const std::string& kind) {
        return kind.size() >= 5 && kind.compare(kind.size() - 5, 5, "_ovpn") == 0;
      });
    case T::trustTunnel:
      return anyOf(kinds, {"trusttunnel_config", "client_url_txt", "return_txt"});
    case T::hysteria:
    case T::openconnect:
    case T::pptp:
      return anyOf(kinds,
                   {"client_url_txt", "client_key_txt", "client_yaml", "client_config_yaml",
                    "credentials_json", "client_conf", "config_json", "openvpn_log", "return_txt"});
  }
  return false;
}

bool hasConfig(const ServiceProtocol& record, T type) {
  const auto text = VPNProtocolFactory::getConfigFromProtocol(record, type);
  return text && !VPNProtocolFactory::_isBlank(*text);
}

}  // namespace

int VPNProtocolFactory::compareProtocolsForDisplay(T a, T b) {
  if (a == b) return 0;
  const int leadA = leadingIndex(a);
  const int leadB = leadingIndex(b);
  if (leadA >= 0 || leadB >= 0) {
    if (leadA < 0) return 1;
    if (leadB < 0) return -1;
    return leadA - leadB;
  }
  const int byLabel = sortLabel(a).compare(sortLabel(b));
  if (byLabel != 0) return byLabel;
  if (a == T::quelvo) return -1;
  if (b == T::quelvo) return 1;
  return 0;
}

Types VPNProtocolFactory::sortProtocolsForDisplay(Types types) {
  std::stable_sort(types.begin(), types.end(),
                   [](T a, T b) { return compareProtocolsForDisplay(a, b) < 0; });
  return types;
}

std::optional<T> VPNProtocolFactory::lastLeadingProtocol(const Types& types) {
  std::optional<T> last;
  bool other = false;
  for (T type : types) {
    if (leadingIndex(type) >= 0) {
      last = type;
    } else {
      other = true;
    }
  }
  return other ? last : std::nullopt;
}

Types VPNProtocolFactory::configuredProtocolsForService(const ActiveService& service) {
  Types types;
  if (service.configurationSummary) {
    for (const ServiceProtocol& record : service.protocols) {
      const auto type = typeFromServiceProtocol(record);
      if (!type) continue;
      std::set<std::string> kinds(record.artefactKinds.begin(), record.artefactKinds.end());
      for (const auto& [kind, value] : record.artefacts) kinds.insert(kind);
      if (announces(*type, kinds)) addOnce(types, *type);
      if (*type == T::vless && kinds.count("xhttp_client_url_txt") > 0)
        addOnce(types, T::vlessXhttp);
    }
    return allowedAndSorted(service, std::move(types));
  }
  if (const auto legacy = decodeBase64ToString(service.configBase64);
      legacy && isValidWireGuardConfig(*legacy)) {
    types.push_back(T::wireguard);
  }
  for (const ServiceProtocol& record : service.protocols) {
    const auto type = typeFromServiceProtocol(record);
    if (!type) continue;
    if (!protocolChoiceContains(types, *type) && hasConfig(record, *type)) types.push_back(*type);
    if (*type == T::vless && !protocolChoiceContains(types, T::vlessXhttp) &&
        hasConfig(record, T::vlessXhttp)) {
      types.push_back(T::vlessXhttp);
    }
  }
  return allowedAndSorted(service, std::move(types));
}

Types VPNProtocolFactory::declaredProtocolsForService(const ActiveService& service) {
  Types types;
  if (!_isBlank(service.configBase64)) types.push_back(T::wireguard);
  for (const auto& name : {service.selectedProtocolId, service.protocolId}) {
    if (!name) continue;
    if (const auto type = typeFromBackendName(*name)) addOnce(types, *type);
  }
  for (const ServiceProtocol& record : service.protocols) {
    if (const auto type = typeFromServiceProtocol(record)) addOnce(types, *type);
  }
  return allowedAndSorted(service, std::move(types));
}

Types VPNProtocolFactory::availableProtocolsForService(const ActiveService& service) {
  Types types = configuredProtocolsForService(service);
  std::erase_if(types, [](T type) { return !isProtocolSupportedOnCurrentPlatform(type); });
  return types;
}

bool VPNProtocolFactory::hasAnyConfiguredProtocol(const ActiveService& service) {
  return !configuredProtocolsForService(service).empty();
}

std::optional<T> VPNProtocolFactory::servicePreferredProtocol(const ActiveService& service) {
  for (const auto& name : {service.selectedProtocolId, service.protocolId}) {
    if (!name || _isBlank(*name)) continue;
    if (const auto type = typeFromBackendName(*name)) return type;
  }
  return std::nullopt;
}

std::optional<T> VPNProtocolFactory::resolvePreferredProtocol(const ActiveService& service,
                                                              std::optional<T> wanted) {
  const Types available = availableProtocolsForService(service);
  if (wanted && isProtocolSupportedOnCurrentPlatform(*wanted) &&
      protocolChoiceContains(available, *wanted))
    return wanted;
  for (T type : kFallbackOrder) {
    if (protocolChoiceContains(available, type)) return type;
  }
  if (!available.empty()) return available.front();
  return std::nullopt;
}

std::optional<T> VPNProtocolFactory::resolveProtocolAfterLocationChange(
    const ActiveService& service, T current) {
  const Types available = availableProtocolsForService(service);
  if (protocolChoiceContains(available, current)) return current;
  if (current == T::quelvo && protocolChoiceContains(available, T::vless)) return T::vless;
  return resolvePreferredProtocol(service, current);
}

std::vector<std::string> VPNProtocolFactory::ipv4DnsServers(
    const std::vector<std::string>& servers) {
  std::vector<std::string> out;
  for (const std::string& entry : servers) {
    std::string server = trimText(entry);
    if (server.rfind("10.203.0.", 0) == 0 || server.find('\0') != std::string::npos) continue;
    in_addr v4{};
    if (inet_pton(AF_INET, server.c_str(), &v4) == 1) out.push_back(std::move(server));
  }
  return out;
}

}  // namespace quelvo

#include "services/my_vpn/protocols/vpn_protocol_factory.h"

#include <array>
#include <utility>

#include "models/lenient_text.h"
#include "models/service_protocol.h"
#include "models/vpn_protocol_catalog.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"

namespace quelvo {
namespace {

using T = VPNProtocolType;

constexpr std::array<std::pair<std::string_view, VPNProtocolType>, 32> kAliases{{
    {"quelvo", T::quelvo},
    {"quelvovpn", T::quelvo},
    {"amnezia-awg2", T::quelvo},
    {"amnezia-awg3", T::quelvo},
    {"amneziawg2", T::quelvo},
    {"amneziawg3", T::quelvo},
    {"amneziawg-2", T::quelvo},
    {"amneziawg-3", T::quelvo},
    {"awg2", T::quelvo},
    {"awg3", T::quelvo},
    {"wg", T::wireguard},
    {"open-vpn", T::openvpn},
    {"outline", T::outlineVpn},
    {"outline-vpn", T::outlineVpn},
    {"vless-reality", T::vless},
    {"x-ray", T::xray},
    {"v2-ray", T::v2ray},
    {"shadow-socks", T::shadowsocks},
    {"ss", T::shadowsocks},
    {"hysteria", T::hysteria},
    {"hysteria2", T::hysteria},
    {"hy2", T::hysteria},
    {"ikev2", T::ikev2Ipsec},
    {"ikev2-ipsec", T::ikev2Ipsec},
    {"ipsec", T::ikev2Ipsec},
    {"strong-swan", T::strongswan},
    {"open-connect", T::openconnect},
    {"anyconnect", T::openconnect},
    {"softether-openvpn", T::softether},
    {"soft-ether", T::softether},
    {"socks", T::socks5},
    {"trust-tunnel", T::trustTunnel},
}};

}  // namespace

std::optional<VPNProtocolType> VPNProtocolFactory::typeFromBackendName(std::string_view name) {
  const std::string key = normalisedName(name);
  if (key.empty()) return std::nullopt;
  for (const auto& [alias, type] : kAliases) {
    if (alias == key) return type;
  }
  for (VPNProtocolType type : allVPNProtocolTypes()) {
    if (wireName(type) == key) return type;
  }
  return std::nullopt;
}

std::optional<VPNProtocolType> VPNProtocolFactory::typeFromServiceProtocol(
    const ServiceProtocolIdentity& record) {
  auto effective = [](const std::optional<std::string>& given, std::optional<std::string> implied) {
    if (given) {
      std::string value = normalisedName(*given);
      if (!value.empty()) return value;
    }
    return implied.value_or("");
  };
  const std::string client =
      effective(record.clientProtocol, impliedClientProtocol(record.identifier));
  const std::string server =
      effective(record.serverImplementation, impliedServerImplementation(record.identifier));
  if (client == "openvpn" && server == "softether") return T::softether;
  if (client == "ikev2-ipsec" && server == "strongswan") return T::strongswan;
  if (auto type = typeFromBackendName(record.identifier)) return type;
  return typeFromBackendName(record.name);
}

std::optional<VPNProtocolType> VPNProtocolFactory::typeFromServiceProtocol(
    const ServiceProtocol& record) {
  return typeFromServiceProtocol(ServiceProtocolIdentity{
      record.identifier(), record.name, record.clientProtocol, record.serverImplementation});
}

std::optional<VPNProtocolType> VPNProtocolFactory::typeFromCatalogEntry(
    const VpnProtocolDefinition& entry) {
  if (entry.isSoftEtherOpenVpn()) return T::softether;
  if (entry.isStrongSwanIkeV2()) return T::strongswan;
  return typeFromBackendName(entry.id);
}

bool VPNProtocolFactory::isProtocolSupportedOnPlatform(std::optional<VPNProtocolType> type) {
  if (!type) return false;
  switch (*type) {
    case T::quelvoKestrix:
      return LinuxDaemonVPNProtocol::daemonOffers();
    case T::hysteria:
    case T::quelvo:
    case T::wireguard:
    case T::openvpn:
    case T::softether:
    case T::vless:
    case T::vlessXhttp:
    case T::xray:
    case T::v2ray:
    case T::outlineVpn:
    case T::shadowsocks:
    case T::socks5:
      return true;
    case T::ikev2Ipsec:
    case T::trustTunnel:
    case T::lightway:
    case T::strongswan:
    case T::openconnect:
    case T::pptp:
      return false;
  }
  return false;
}

bool VPNProtocolFactory::isProtocolSupportedOnCurrentPlatform(std::optional<VPNProtocolType> type) {
  return isProtocolSupportedOnPlatform(type);
}

std::shared_ptr<LinuxDaemonVPNProtocol> VPNProtocolFactory::createByType(VPNProtocolType type) {
  if (!isProtocolSupportedOnCurrentPlatform(type)) return nullptr;
  return LinuxDaemonVPNProtocol::create(type);
}

}  // namespace quelvo

/*
 * Holds the names of the protocol types in one constant table and answers lookups from it. Going
 * from a type to a name uses the enum value as an index, while going from a member name to a type
 * searches the rows.
 */
#include "models/vpn_protocol_type.h"

namespace quelvo {
namespace {

struct TypeInfo {
  VPNProtocolType type;
  std::string_view member;
  std::string_view wire;
  std::string_view label;
};

// Rows must stand in the order of the enum values, counted from zero: info() never compares the
// type field, so two swapped rows would swap their names. A row too few still compiles and leaves
// a last entry with empty names.
constexpr std::array<TypeInfo, kVPNProtocolTypeCount> kTypes{{
    {VPNProtocolType::quelvo, "quelvo", "quelvo", "QuelvoVPN"},
    {VPNProtocolType::quelvoKestrix, "quelvoKestrix", "quelvo-kestrix", "QuelvoVPN KESTRIX"},
    {VPNProtocolType::wireguard, "wireguard", "wireguard", "WireGuard"},
    {VPNProtocolType::socks5, "socks5", "socks5", "SOCKS5"},
    {VPNProtocolType::vlessXhttp, "vlessXhttp", "vless-xhttp", "VLESS 2.0"},
    {VPNProtocolType::shadowsocks, "shadowsocks", "shadowsocks", "Shadowsocks"},
    {VPNProtocolType::outlineVpn, "outlineVpn", "outline-vpn", "Outline"},
    {VPNProtocolType::vless, "vless", "vless", "VLESS"},
    {VPNProtocolType::v2ray, "v2ray", "v2ray", "V2Ray"},
    {VPNProtocolType::xray, "xray", "xray", "Xray"},
    {VPNProtocolType::openvpn, "openvpn", "openvpn", "OpenVPN"},
    {VPNProtocolType::hysteria, "hysteria", "hysteria", "Hysteria 2"},
    {VPNProtocolType::lightway, "lightway", "lightway", "Lightway"},
    {VPNProtocolType::strongswan, "strongswan", "strongswan", "IKEv2/IPsec (strongSwan server)"},
    {VPNProtocolType::ikev2Ipsec, "ikev2Ipsec", "ikev2-ipsec", "IKEv2/IPsec"},
    {VPNProtocolType::openconnect, "openconnect", "openconnect", "OpenConnect"},
    {VPNProtocolType::softether, "softether", "softether", "SoftEther VPN"},
    {VPNProtocolType::pptp, "pptp", "pptp", "PPTP"},
    {VPNProtocolType::trustTunnel, "trustTunnel", "trusttunnel", "TrustTunnel"},
}};

// The value must be a real enumerator, as operator[] on std::array makes no range check.
const TypeInfo& info(VPNProtocolType type) { return kTypes[static_cast<std::size_t>(type)]; }

}  // namespace

const std::array<VPNProtocolType, kVPNProtocolTypeCount>& allVPNProtocolTypes() {
  // Built once on first call from the table, so its order is the table's and the returned
  // reference stays valid.
  static const auto all = [] {
    std::array<VPNProtocolType, kVPNProtocolTypeCount> out{};
    for (std::size_t i = 0; i < kTypes.size(); ++i) out[i] = kTypes[i].type;
    return out;
  }();
  return all;
}

// The views point at string literals and can be kept for the life of the program.
std::string_view wireName(VPNProtocolType type) { return info(type).wire; }
std::string_view displayLabel(VPNProtocolType type) { return info(type).label; }
std::string_view memberName(VPNProtocolType type) { return info(type).member; }

std::string toString(VPNProtocolType type) {
  return "VPNProtocolType." + std::string(memberName(type));
}

std::optional<VPNProtocolType> vpnProtocolTypeFromMemberName(std::string_view name) {
  for (const auto& t : kTypes) {
    // The match is exact and case-sensitive: "vlessXhttp" is found, its wire name "vless-xhttp" is
    // not.
    if (t.member == name) return t.type;
  }
  return std::nullopt;
}

}  // namespace quelvo

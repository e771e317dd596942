#pragma once
// The closed set of tunnel protocols. The index order is fixed: lists and preferences rely on it.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

enum class VPNProtocolType {
  quelvo,
  quelvoKestrix,
  wireguard,
  socks5,
  vlessXhttp,
  shadowsocks,
  outlineVpn,
  vless,
  v2ray,
  xray,
  openvpn,
  hysteria,
  lightway,
  strongswan,
  ikev2Ipsec,
  openconnect,
  softether,
  pptp,
  trustTunnel,
};

inline constexpr std::size_t kVPNProtocolTypeCount = 19;

// Every member in index order.
const std::array<VPNProtocolType, kVPNProtocolTypeCount>& allVPNProtocolTypes();

// The form every wire uses: daemon, backend records, catalogue ids ("quelvo-kestrix").
std::string_view wireName(VPNProtocolType type);
// The label shown to the user ("QuelvoVPN KESTRIX").
std::string_view displayLabel(VPNProtocolType type);
// The form preferences store ("quelvoKestrix").
std::string_view memberName(VPNProtocolType type);
// "VPNProtocolType." + member name.
std::string toString(VPNProtocolType type);

// The member with that member name, as preferences store it; none for anything else.
std::optional<VPNProtocolType> vpnProtocolTypeFromMemberName(std::string_view name);

}  // namespace quelvo

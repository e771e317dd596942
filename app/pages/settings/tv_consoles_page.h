#pragma once
// The TV consoles page: the smart DNS card (the two resolver addresses, binding the network's
// public address to the account, the auto bind switch) and the LAN proxy card (the switch of
// LanProxyHotspotService and the address a TV enters). The proxy outlives the page.
#include <memory>

#include "widgets/element.h"

namespace quelvo {

inline constexpr const char* kSmartDnsAutoWifiPreference = "smartdns_auto_wifi_bind";
inline constexpr const char* kSmartDnsBoundIpPreference = "smartdns_bound_ip";

Widget MakeTvConsolesPage();

}  // namespace quelvo

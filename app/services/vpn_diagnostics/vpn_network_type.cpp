/*
 * Tells the network type from the names of the device's interfaces. detectNetworkType keeps the
 * interfaces that are not loopback and have an address beyond the link-local ones, and
 * classifyNetworkType matches their names. When several kinds are present, Wi-Fi wins over
 * cellular and cellular over Ethernet, whatever the order of the list.
 */
#include <glib.h>

#include <string_view>

#include "channels/plugin_registry.h"
#include "platform/network_interfaces.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"

namespace quelvo {

namespace {

bool networkTypeStarts(std::string_view name, std::initializer_list<std::string_view> prefixes) {
  for (auto p : prefixes)
    if (name.substr(0, p.size()) == p) return true;
  return false;
}

bool networkTypeHas(std::string_view name, std::initializer_list<std::string_view> parts) {
  for (auto p : parts)
    if (name.find(p) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::string VpnDiagnostics::classifyNetworkType(const std::vector<std::string>& names) {
  bool wifi = false, cellular = false, ethernet = false;
  for (const auto& original : names) {
    // Folds ASCII letters without regard to the locale. The result is a new buffer, copied into
    // name and then released with g_free.
    gchar* folded = g_ascii_strdown(original.c_str(), static_cast<gssize>(original.size()));
    const std::string name(folded);
    g_free(folded);
    // Tunnels are passed over first, so that a VPN's own interface, such as "tun0", does not count
    // as a network.
    if (networkTypeStarts(name, {"utun", "tun", "tap", "ipsec", "wg"})) continue;
    if (networkTypeStarts(name, {"rmnet", "pdp_ip", "ccmni", "wwan"}) ||
        networkTypeHas(name, {"cellular"})) {
      cellular = true;
    } else if (networkTypeStarts(name, {"wlan", "ap0"}) ||
               networkTypeHas(name, {"wi-fi", "wifi", "wireless"})) {
      wifi = true;
    } else if (networkTypeHas(name, {"ethernet"}) ||
               networkTypeStarts(name, {"eth", "enp", "ens", "eno"})) {
      ethernet = true;
    }
  }
  if (wifi) return "wifi";
  if (cellular) return "cellular";
  if (ethernet) return "ethernet";
  return "unknown";
}

Task<std::string> VpnDiagnostics::detectNetworkType() {
  try {
    auto interfaces = platformService<NetworkInterfaces>();
    if (!interfaces) co_return "unknown";
    std::vector<std::string> names;
    for (const auto& i : interfaces->list()) {
      if (i.loopback) continue;
      bool routable = false;
      for (const auto& a : i.addresses)
        if (a.rfind("fe80", 0) != 0 && a.rfind("169.254.", 0) != 0) routable = true;
      if (routable) names.push_back(i.name);
    }
    co_return classifyNetworkType(names);
  } catch (...) {
    co_return "unknown";
  }
}

}  // namespace quelvo

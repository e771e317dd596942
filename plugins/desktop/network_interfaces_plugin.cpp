/*
 * Folds the flat list from getifaddrs into one record per interface name. Each IPv4 or IPv6
 * address adds its text to one list and its prefix length, counted from the netmask, to another,
 * so equal indexes belong together. A failing getifaddrs becomes a PlatformException with the
 * errno text.
 */
#include "desktop/network_interfaces_plugin.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>

#include "channels/method_result.h"

namespace quelvo::desktop {
namespace {

// The set bits of a netmask (a full-length prefix without one).
int prefixLength(const sockaddr* mask, int family) {
  const int full = family == AF_INET ? 32 : 128;
  if (!mask || mask->sa_family != family) return full;
  const auto* bytes = family == AF_INET
                          ? reinterpret_cast<const unsigned char*>(
                                &reinterpret_cast<const sockaddr_in*>(mask)->sin_addr)
                          : reinterpret_cast<const unsigned char*>(
                                &reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
  int bits = 0;
  // Counting per byte makes byte order irrelevant: mask bytes 255, 255, 240, 0 give 8 + 8 + 4 + 0
  // = 20.
  for (int i = 0; i < full / 8; ++i) bits += __builtin_popcount(bytes[i]);
  return bits;
}

}  // namespace

std::vector<NetworkInterface> SystemNetworkInterfaces::list() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) throw PlatformException("interfaces_error", std::strerror(errno));
  std::vector<NetworkInterface> out;
  for (ifaddrs* a = all; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    // This points into the vector, and push_back may move the elements, so it is looked up afresh
    // for each node.
    NetworkInterface* entry = nullptr;
    for (auto& e : out) {
      if (e.name == a->ifa_name) entry = &e;
    }
    if (!entry) {
      out.push_back(NetworkInterface{a->ifa_name, {}, false, false, false});
      entry = &out.back();
    }
    // The flags are merged before the address is examined, so an interface without any address is
    // still listed with its state.
    entry->up = entry->up || (a->ifa_flags & IFF_UP);
    entry->loopback = entry->loopback || (a->ifa_flags & IFF_LOOPBACK);
    entry->pointToPoint = entry->pointToPoint || (a->ifa_flags & IFF_POINTOPOINT);
    if (!a->ifa_addr) continue;
    char text[INET6_ADDRSTRLEN] = {};
    if (a->ifa_addr->sa_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    } else if (a->ifa_addr->sa_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, text,
                sizeof text);
    } else {
      // Other families, such as link-layer entries, add neither text nor prefix, which keeps the
      // two lists equally long.
      continue;
    }
    entry->addresses.emplace_back(text);
    entry->prefixLengths.push_back(prefixLength(a->ifa_netmask, a->ifa_addr->sa_family));
  }
  freeifaddrs(all);
  return out;
}

}  // namespace quelvo::desktop

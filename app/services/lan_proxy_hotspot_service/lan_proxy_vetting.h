#pragma once
// Who may use the LAN proxy and where it may go: the address it listens on, the peers it accepts
// and the targets it connects to. Pure rules over addresses in text form, so that every case is a
// row of a table.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/network_interfaces.h"

namespace quelvo {

inline constexpr const char* kLanProxyFallbackAddress = "192.168.1.100";

// An IPv4 address of an interface with its network.
struct LanAddress {
  std::string interfaceName;
  std::string address;
  int prefixLength = 32;
};

struct LanDetection {
  std::optional<LanAddress> listen;  // the only address the proxy may bind
  std::optional<std::string> shown;  // else the address the page may show, never bound
};

// First pass: an interface that is up, not point-to-point, not a tunnel, loopback, container or
// bridge by its name, with an address in 10/8, 172.16/12 or 192.168/16. Second pass: the first
// IPv4 address of any interface (loopback and link-local left out), to show only.
LanDetection detectLanAddress(const std::vector<NetworkInterface>& interfaces);
// The listed address with its prefix, wherever it is.
std::optional<LanAddress> findLanAddress(const std::vector<NetworkInterface>& interfaces,
                                         std::string_view address);

// Every address of every interface (the host's own: never a peer, never a target).
std::vector<std::string> ownAddresses(const std::vector<NetworkInterface>& interfaces);

// A peer inside the bound network that is not the host itself.
bool lanPeerAllowed(std::string_view peer, const LanAddress& bound,
                    const std::vector<std::string>& own);

// A name refused before any lookup ("localhost", "*.localhost").
bool lanTargetNameRefused(std::string_view host);
// A resolved target address: refused when unspecified, loopback, link-local, multicast, reserved,
// broadcast (and their IPv4-mapped forms), or one of the host's own addresses. Text that is no
// address is refused too.
bool lanTargetAddressRefused(std::string_view address, const std::vector<std::string>& own);

}  // namespace quelvo

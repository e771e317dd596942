#pragma once
// One short text for the networks the device is on: it changes when the device joins another
// network and stays the same while the client's own tunnel comes and goes (tunnel and loopback
// interfaces, and the tunnel's own addresses, are left out). An IPv6 address counts by its /64.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "platform/network_interfaces.h"

namespace quelvo {

class KestrixNetworkFingerprint {
 public:
  // The fingerprint of the interfaces now (without loopback and link-local addresses); none when
  // the listing fails. The listing answers at once here, so no time limit is needed.
  static Task<std::optional<std::string>> read();
  // "name=key,key;name=key": entries and keys sorted, the empty text when nothing qualifies.
  static std::string of(const std::vector<NetworkInterface>& interfaces);
  static bool ownTunnelAddress(std::string_view address);
  // The dotted text of an IPv4 address, the /64 of an IPv6 one, none for anything else.
  static std::optional<std::string> addressKey(std::string_view address);
  // Loopback or link-local, either family.
  static bool _loopbackOrLinkLocal(std::string_view address);
};

}  // namespace quelvo

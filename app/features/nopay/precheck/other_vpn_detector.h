#pragma once
// Whether another VPN is up before a trial starts: the trial's own tunnel exempts itself, every
// other interface that carries a usable address and is named like a tunnel counts.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

struct NetworkInterface;

struct OtherVpnDetection {
  bool detected = false;
  std::optional<std::string> kind;  // "transport_vpn" when detected

  bool operator==(const OtherVpnDetection&) const = default;
  // "OtherVpnDetection(true transport_vpn)"
  std::string toString() const;
};

class OtherVpnDetector {
 public:
  // Whether the trial's own tunnel is active; a failure counts as not active.
  using OwnTunnelQuery = std::function<Task<bool>()>;
  // The machine's interfaces; by default the platform's listing.
  using InterfaceLister = std::function<std::vector<NetworkInterface>()>;

  explicit OtherVpnDetector(OwnTunnelQuery ownTunnelActive, InterfaceLister lister = {});

  // Never fails: an error on the way gives not detected.
  Task<OtherVpnDetection> detect() const;
  static OtherVpnDetection classify(const std::vector<std::string>& names);
  // Names of the interfaces with an address that is neither loopback nor link-local, in the
  // system's order.
  static std::vector<std::string> _systemInterfaceNames(const std::vector<NetworkInterface>& all);

 private:
  OwnTunnelQuery ownTunnelActive_;
  InterfaceLister lister_;
};

}  // namespace quelvo

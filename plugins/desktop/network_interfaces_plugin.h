#pragma once
#include "platform/network_interfaces.h"

namespace quelvo::desktop {

// getifaddrs: one entry per interface with all its IPv4 and IPv6 addresses.
class SystemNetworkInterfaces : public NetworkInterfaces {
 public:
  std::vector<NetworkInterface> list() override;
};

}  // namespace quelvo::desktop

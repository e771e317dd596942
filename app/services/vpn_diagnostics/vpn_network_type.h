#pragma once
// The device's network type from its interface names: "wifi", "cellular", "ethernet" or
// "unknown". Linux names Wi-Fi "wl…" and Ethernet "en…" (wlp2s0, enp3s0), and those count too.
#include <string>
#include <vector>

#include "foundation/task.h"

namespace quelvo {

class VpnDiagnostics {
 public:
  // Never fails: an unreadable listing is "unknown".
  static Task<std::string> detectNetworkType();
  static std::string classifyNetworkType(const std::vector<std::string>& names);
};

}  // namespace quelvo

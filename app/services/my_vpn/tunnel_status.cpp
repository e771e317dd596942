#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

std::string toString(TunnelStatus status) {
  const char* name = "unknown";
  switch (status) {
    case TunnelStatus::connected:
      name = "connected";
      break;
    case TunnelStatus::connecting:
      name = "connecting";
      break;
    case TunnelStatus::disconnected:
      name = "disconnected";
      break;
    case TunnelStatus::disconnecting:
      name = "disconnecting";
      break;
    case TunnelStatus::unknown:
      name = "unknown";
      break;
  }
  return std::string("TunnelStatus.") + name;
}

}  // namespace quelvo

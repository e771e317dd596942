#pragma once
// The tunnel engine as MyVPN drives it.
#include <string>

#include "foundation/task.h"
#include "models/vpn_protocol_type.h"
#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

class VPNProtocol {
 public:
  virtual ~VPNProtocol() = default;
  virtual VPNProtocolType type() const = 0;
  virtual Task<ConnectResult> connect(std::string configText) = 0;
  // True when the tunnel is known to be stopped. `source` is a DisconnectSource daemon wire name.
  virtual Task<bool> disconnect(std::string source = "app") = 0;
  virtual Task<TunnelStatus> status() = 0;
};

}  // namespace quelvo

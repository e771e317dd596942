#pragma once
// The telemetry of a tunnel's life: start attempts and outcomes, the connected session and its
// end, stuck connects, self-reconnects, protocol switches and the application's own errors. Static
// operations over process-wide state; callers never wait for delivery and never see an error.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_vpn/disconnect_source.h"

namespace quelvo {

class ConnectionEvents {
 public:
  // The tunnel went down. With an open session, the session's service and protocol win.
  static Task<void> disconnected(std::string protocol, std::optional<std::string> serviceId,
                                 DisconnectSource source, bool split);
};

}  // namespace quelvo

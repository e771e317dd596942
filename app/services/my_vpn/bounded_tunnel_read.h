#pragma once
// A read of a tunnel's state that can neither hang nor fail its caller.
#include <functional>

#include "foundation/task.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

// The state `read` answers within the status probe budget; unknown when it fails or stays silent.
Task<TunnelStatus> boundedTunnelRead(std::function<Task<TunnelStatus>()> read);

}  // namespace quelvo

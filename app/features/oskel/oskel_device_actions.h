#pragma once
// The device side of the assistant's actions that the workspace needs now: the tunnel status as
// the client state names it.
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

inline constexpr Duration kOskelVpnStatusLimit{3000};

using OskelStatusReader = std::function<Task<TunnelStatus>()>;

// "connected", "connecting" or "disconnected"; none for another status, a failure or no answer
// within kOskelVpnStatusLimit.
Task<std::optional<std::string>> readOskelVpnStatus(OskelStatusReader reader);

}  // namespace quelvo

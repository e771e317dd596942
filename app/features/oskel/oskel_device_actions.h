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

inline constexpr Duration kOskelConfirmLimit{15000};
inline constexpr int kOskelConfirmReads = 60;
inline constexpr Duration kOskelConfirmReadLimit{3000};
inline constexpr Duration kOskelConfirmPause{250};

// A status read bound to a test (the read may stop early once it fails).
using OskelGuardedStatusReader = std::function<Task<TunnelStatus>(std::function<bool()> test)>;

// Reads the tunnel's status until it is `wanted`: each read within 3 s (or the time left), a
// 250 ms pause between reads, at most `maxChecks` reads within `timeout` on the scheduler's
// monotonic clock. False once the test fails, a read fails, or the limits are reached.
Task<bool> confirmOskelDeviceState(TunnelStatus wanted, std::function<bool()> test,
                                   OskelGuardedStatusReader reader,
                                   int maxChecks = kOskelConfirmReads,
                                   Duration timeout = kOskelConfirmLimit);

}  // namespace quelvo

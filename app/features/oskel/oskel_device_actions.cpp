/*
 * Answers for the assistant what state the tunnel is in, either as one named reading or by polling
 * until a wanted state shows. Both coroutines put a time limit on each read and turn a thrown
 * std::exception into an empty or false answer.
 */
#include "features/oskel/oskel_device_actions.h"

#include <algorithm>

#include "foundation/scheduler.h"

namespace quelvo {

Task<std::optional<std::string>> readOskelVpnStatus(OskelStatusReader reader) {
  std::optional<TunnelStatus> status;
  try {
    auto reading = withTimeout(reader(), kOskelVpnStatusLimit);
    status = co_await reading;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!status) co_return std::nullopt;
  switch (*status) {
    case TunnelStatus::connected:
    case TunnelStatus::connecting:
    case TunnelStatus::disconnected:
      co_return std::string(tunnelStatusMemberName(*status));
    default:
      co_return std::nullopt;
  }
}

Task<bool> confirmOskelDeviceState(TunnelStatus wanted, std::function<bool()> test,
                                   OskelGuardedStatusReader reader, int maxChecks,
                                   Duration timeout) {
  const MonoTime start = scheduler().now();
  for (int checks = 0; checks < maxChecks; ++checks) {
    if (!test()) co_return false;
    const Duration spent = std::chrono::duration_cast<Duration>(scheduler().now() - start);
    if (spent >= timeout) co_return false;
    const Duration left = timeout - spent;
    std::optional<TunnelStatus> status;
    try {
      // The shorter limit wins: with 14000 of 15000 ms spent, the read gets min(3000, 1000) = 1000
      // ms.
      auto reading = withTimeout(reader(test), std::min(kOskelConfirmReadLimit, left));
      status = co_await reading;
    } catch (const std::exception&) {
      co_return false;
    }
    // The test is asked again because it may have changed while the read was suspended.
    if (!test() || !status) co_return false;
    if (*status == wanted) co_return true;
    // No read follows the last check, so its pause is skipped.
    if (checks + 1 >= maxChecks) break;
    auto pausing = sleep(kOskelConfirmPause);
    co_await pausing;
  }
  co_return false;
}

}  // namespace quelvo

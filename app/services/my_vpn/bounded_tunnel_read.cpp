/*
 * Runs the given read under kStatusProbeBudget and reduces its ending to a status. A timeout and
 * an exception both leave the answer empty, which becomes unknown; cancellation alone is raised
 * again to the caller.
 */
#include "services/my_vpn/bounded_tunnel_read.h"

#include <optional>

#include "foundation/cancellation.h"
#include "foundation/scheduler.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

Task<TunnelStatus> boundedTunnelRead(std::function<Task<TunnelStatus>()> read) {
  std::optional<TunnelStatus> answer;
  try {
    Task<TunnelStatus> asking = read();
    Task<std::optional<TunnelStatus>> bounded = withTimeout(asking, kStatusProbeBudget);
    answer = co_await bounded;
  } catch (...) {
    rethrowIfCancelled();
    answer.reset();
  }
  co_return answer.value_or(TunnelStatus::unknown);
}

}  // namespace quelvo

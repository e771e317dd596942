#pragma once
// What the split-tunnel connect reports outside the engine: its failure event, reached through a
// seam so tests can watch it.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_vpn/vpn_neighbours.h"

namespace quelvo {

struct SplitTunnelNeighbours {
  // ConnectionEvents::splitConnectFailed (detail, reason, number of rules).
  NeighbourSeam<Task<void>(std::optional<std::string> detail, std::string reason, int64_t rules)>
      connectFailed;

  SplitTunnelNeighbours();
  SplitTunnelNeighbours(const SplitTunnelNeighbours&) = delete;
  SplitTunnelNeighbours& operator=(const SplitTunnelNeighbours&) = delete;

  static void resetForTest();
};

SplitTunnelNeighbours& splitTunnelNeighbours();

}  // namespace quelvo

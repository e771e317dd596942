#pragma once
// What the split-tunnel connect reports outside the engine: its failure event, reached through a
// seam so tests can watch it.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_vpn/vpn_neighbours.h"
#include "utils/seam.h"

namespace quelvo {

struct SplitTunnelNeighbours : SeamTable {
  // ConnectionEvents::splitConnectFailed (detail, reason, number of rules).
  NeighbourSeam<Task<void>(std::optional<std::string> detail, std::string reason, int64_t rules)>
      connectFailed;

  SplitTunnelNeighbours();

  static void resetForTest();
};

SplitTunnelNeighbours& splitTunnelNeighbours();

}  // namespace quelvo

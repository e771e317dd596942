#pragma once
// The time shown since a status view first showed the tunnel up, on the scheduler's wall clock.
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "widgets/home/status/vpn_status_design.h"

namespace quelvo {

// Under an hour "4:07"; from an hour on "1:02:09"; hours never capped; a negative span is 0:00.
std::string elapsedText(Duration span);

class VpnConnectedClock {
 public:
  // Keeps the first moment of on; any other phase clears it.
  void follow(ConnectLabelPhase phase);
  std::optional<WallTime> since() const { return since_; }
  // The span since then (now when none) as elapsedText writes it.
  std::string text() const;

 private:
  std::optional<WallTime> since_;
};

}  // namespace quelvo

#pragma once
// The hold of one protocol switch, tunnel move or connection check: while the tunnel is taken
// down and brought up again, other API traffic of the client waits at the reconnect hold's app
// gate, and the switch's own work passes it by running inside the hold (`run`). This desktop
// never gets a native traffic hold (ReconnectHold::arm grants none), so the app gate is all there
// is; `rearm` and `appInsideHold` answer false.
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/task.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

class SwitchHold {
 public:
  // The app gate's token, or none when the tunnel was down (or the hold is a check's).
  std::optional<int64_t> appGate;
  // The engine that ran when the hold was taken.
  VpnEnginePtr engine;
  // Set by the first `finish`.
  bool finished = false;

  // Runs the action (which answers a task) inside the hold, so that its requests pass the gate;
  // without a gate the action just runs.
  template <class Action>
  auto run(Action&& action) const {
    return ReconnectHold::bypass(std::forward<Action>(action), appGate);
  }

  // Re-arms the native hold; there is none here.
  Task<bool> rearm(bool appOutside = false);
  bool appInsideHold() const { return false; }

  // The first call closes the gate; later calls do nothing. `owned`: the switch still owns the
  // tunnel.
  Task<void> finish(bool owned);
};

}  // namespace quelvo

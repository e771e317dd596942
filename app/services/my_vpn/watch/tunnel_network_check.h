#pragma once
// One check of the tunnel after a network change or a wake-up, reported once to telemetry as
// "tunnel_network_check". Other platforms add the tunnel core's nudge counters and the premium
// engine's quality readings; this desktop has neither, so a check carries its base properties
// only and nothing is ever reported for the time the application was closed.
#include <memory>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/my_vpn/watch/network_wake_watch.h"

namespace quelvo {

class TunnelNetworkCheck {
 public:
  // A check of the event, begun now.
  static Task<std::shared_ptr<TunnelNetworkCheck>> begin(NetworkWakeEvent event);
  // The tunnel core's nudge counters at an event: none here.
  static Task<void> noteEvent();
  // Nudges the tunnel core made while the application was closed: none here.
  static Task<void> reportWhileClosed();

  explicit TunnelNetworkCheck(NetworkWakeEvent event);

  // Remembers that the engine status left connected while the check was open.
  void noteStatus(bool connected);
  // The readings at the verdict (nothing to read here).
  Task<void> takeSnapshot();
  // Reports the check once; later calls do nothing. `skipped`: why no verdict was asked for.
  Task<void> finish(std::string action, std::string protocol, std::string result,
                    std::optional<std::string> skipped = std::nullopt);

  const std::string& trigger() const { return trigger_; }
  bool finished() const { return finished_; }
  bool statusChanged() const { return statusChanged_; }

 private:
  std::string trigger_;
  std::optional<Duration> asleep_;
  MonoTime startedAt_;
  bool statusChanged_ = false;
  bool finished_ = false;
};

}  // namespace quelvo

#pragma once
// Every call the tunnel engine makes into another piece goes through this one table, with the
// inert desktop default. The piece that builds a neighbour installs its behaviour from its own
// install function (`seam.install(fn)`); the engine includes none of them. Calls are recorded in
// the same log as the start-up's seams.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

using VpnEventProps = nlohmann::ordered_json;

// What a quality monitor needs from the connection events.
struct QualityMonitorParts {
  std::function<WallTime()> now;
  std::function<Task<std::optional<std::string>>()> network;
  std::function<Task<std::optional<VpnEventProps>>()> readQuality;
  std::function<void(std::string name, VpnEventProps props)> send;
};

// What a finished monitor answers.
struct QualityFinish {
  std::optional<bool> batteryOptOn;
  std::optional<std::string> lastErrorCode;
};

// The premium protocol's per-session quality monitor. This one records nothing: on this desktop
// the premium engine has no quality reader.
class TunnelQualityMonitor {
 public:
  virtual ~TunnelQualityMonitor() = default;
  virtual void start(std::string serviceId) { serviceId_ = std::move(serviceId); }
  virtual void stop() { serviceId_.reset(); }
  // None when the monitor was never started.
  virtual Task<std::optional<QualityFinish>> finish();
  virtual Task<VpnEventProps> connectStages();
  // Set while started.
  const std::optional<std::string>& serviceId() const { return serviceId_; }

  // Quality reporting as a whole (off in test mode unless a test turns it on).
  static inline TestModeSwitch enabled;

 protected:
  std::optional<std::string> serviceId_;
};

struct VpnNeighbours {
  // The trial's correlation properties for an event name.
  Seam<VpnEventProps(const std::string&)> nopayPropsFor;
  // "wifi", "cellular", "ethernet" or "unknown".
  Seam<Task<std::string>()> detectNetworkType;
  Seam<std::shared_ptr<TunnelQualityMonitor>(QualityMonitorParts)> newQualityMonitor;
  // A failure text as a quality error code; none for nothing to classify.
  Seam<std::optional<std::string>(const std::string&)> kestrixLastErrorCode;

  VpnNeighbours();
  VpnNeighbours(const VpnNeighbours&) = delete;
  VpnNeighbours& operator=(const VpnNeighbours&) = delete;

  // Tests: every seam back to its inert default.
  static void resetForTest();
};

VpnNeighbours& vpnNeighbours();

}  // namespace quelvo

#pragma once
// The record a protocol switch and a tunnel move share, their common steps and closing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/log.h"
#include "pages/home/home_context.h"

namespace quelvo {

// One protocol switch or tunnel move: what it captured and the ownership it carries.
struct SwitchRun {
  HomeContext* ctx = nullptr;
  Alive alive;
  std::shared_ptr<HomeEngine> engine;
  ProtocolSwitchArgs args;
  VPNProtocolType target = VPNProtocolType::quelvoKestrix;
  std::string by;
  HomeErrorOriginPtr origin;
  std::optional<std::string> serviceId;
  int64_t switchSerial = 0;
  VPNProtocolType protocol = VPNProtocolType::quelvoKestrix;
  int64_t operation = 0;
  int64_t generation = 0;
  HomeSwitchHoldPtr hold;
  ConditionalStop capturedStop;

  bool contextCurrent() const {
    if (!alive || !origin->isCurrent()) return false;
    const auto& m = ctx->model();
    const auto& s = m.selection._selectedService;
    const std::optional<std::string> id = s ? std::optional<std::string>(s->id) : std::nullopt;
    return !m.connect._stopDuringSwitch && m.connect._tunnelChangeSerial == switchSerial &&
           id == serviceId && m.connect._selectedProtocol == protocol &&
           m.connect._connectOperation == operation && holds(args.ownerCurrent);
  }
  bool current() const {
    return contextCurrent() && engine->connectGeneration() == generation && holds(args.isCurrent);
  }
  void adoptIntent(int64_t g) {
    if (quelvo::adoptIntent(generation, g) && args.onOwnIntent) args.onOwnIntent(g);
  }
  void adoptOperation(int64_t n) {
    if (quelvo::adoptOperation(operation, n) && args.onOwnOperation) args.onOwnOperation(n);
  }
};

// Where a protocol switch and a tunnel move differ in their reconnect.
struct ReconnectStep {
  bool userInitiated = true;
  // Runs once the tunnel is down, before the reconnect; false ends the run there.
  std::function<bool()> beforeReconnect;
};

// The stop of the live tunnel, captured for the run while its context stays current (a stop
// that does nothing when no tunnel runs).
ConditionalStop captureSwitchStop(const std::shared_ptr<SwitchRun>& run);

// The shared body of a switch and a move: a fresh read of the selected service, its
// configuration for the run's target, the engine's refusal tested before anything stops, the
// hold, the stop and the wait until down, then the connect under the hold.
Task<void> prepareAndReconnect(std::shared_ptr<SwitchRun> run, ReconnectStep step);

// Finishes the hold once (told whether the run still owns the tunnel), clears the running flag
// and, while still owned, resyncs the control with the tunnel.
Task<void> closeSwitchRun(std::shared_ptr<SwitchRun> run);

// Waits for the run's steps; an error other than a broken promise is logged as `ended` and noted
// as a failed stop. The run closes either way.
Task<void> finishSwitchRun(std::shared_ptr<SwitchRun> run, Task<void> steps, const Logger& log,
                           const char* ended);

}  // namespace quelvo

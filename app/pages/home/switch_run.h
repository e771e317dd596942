#pragma once
// The record a protocol switch and a tunnel move share, their common steps and closing.
#include <functional>
#include <memory>
#include <optional>
#include <string>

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

// The shared body of a switch and a move: the engine's switch to the selected service for the
// run's target, with the page's stop and connect (their bookkeeping) and its notes.
Task<void> switchThroughEngine(std::shared_ptr<SwitchRun> run, ReconnectStep step);

// Clears the running flag and, while still owned, resyncs the control with the tunnel.
Task<void> closeSwitchRun(std::shared_ptr<SwitchRun> run);

// Waits for the run's steps, then closes the run (not after a broken promise).
Task<void> finishSwitchRun(std::shared_ptr<SwitchRun> run, Task<void> steps);

}  // namespace quelvo

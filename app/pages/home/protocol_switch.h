#pragma once
// The protocol switch: one owned run that takes the live tunnel down and brings it up again with
// another protocol, inside the engine's switch hold, and never starts over a tunnel that did not
// stop. Its stop bookkeeping and failure note are shared with the tunnel move.
#include <memory>
#include <optional>
#include <string>

#include "pages/home/home_context.h"

namespace quelvo {

struct SwitchRun;

class ProtocolSwitch {
 public:
  explicit ProtocolSwitch(HomeContext& context) : ctx_(context) {}

  Task<void> _switchProtocol(VPNProtocolType target, ProtocolSwitchArgs args);
  // A switch names its target protocol, a move its target service.
  void _beginSwitchStop(std::optional<VPNProtocolType> protocol,
                        std::optional<std::string> serviceId);
  void _noteSwitchStopFailed();

 private:
  static Task<void> switchSteps(std::shared_ptr<SwitchRun> run);

  HomeContext& ctx_;
};

}  // namespace quelvo

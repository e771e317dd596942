#pragma once
// The one error home shows under the main control, with the origin that decides whether it may
// still be shown, and the stop-failed errors a protocol switch or a tunnel move leaves behind.
#include <optional>
#include <string>

#include "pages/home/home_context.h"

namespace quelvo {

class HomeError {
 public:
  explicit HomeError(HomeContext& context) : ctx_(context) {}

  // Nothing under an origin that is no longer current; a text under a silent origin changes
  // nothing; the same text under the same account keeps the serial.
  void _setHomeError(std::optional<std::string> text, HomeErrorOriginPtr origin,
                     bool vpnPermissionDenied = false);
  static bool _isStopFailedText(const std::optional<std::string>& text);
  void _dropStaleSwitchError();
  void _dropSwitchErrorIfTunnelReplaced();
  bool _stopFailedTargetReached() const;

 private:
  HomeContext& ctx_;
};

}  // namespace quelvo

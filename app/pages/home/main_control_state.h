#pragma once
// The main control's state: its one setter, the state shown for an engine status, the resync
// after a switch or a move, arming the connect watchdog, and the control's two small actions
// (the blocked-tap report and the notice that the VPN stays connected).
#include <string>
#include <string_view>

#include "pages/home/home_context.h"

namespace quelvo {

// The member name ("connect", "connecting", ...).
std::string_view connectStateName(ConnectState state);

class MainControlState {
 public:
  explicit MainControlState(HomeContext& context) : ctx_(context) {}

  // The only writer of connectState and _connectingSince; it does not rebuild.
  void setConnectState(ConnectState state);
  ConnectState _displayedTunnelState(TunnelStatus status);
  Task<void> _resyncButtonWithTunnel(OwnerCheck isCurrent);
  void _armConnectingWatchdog(OwnerCheck isCurrent);
  void _reportPowerBlocked(const std::string& reason, const std::string& action);
  Task<void> _showVpnStaysConnectedNotice();

 private:
  HomeContext& ctx_;
};

}  // namespace quelvo

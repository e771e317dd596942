#pragma once
// The main control's state, and how every home view maps the engine's tunnel status onto it.
#include <optional>
#include <string>

#include "models/wire_name_table.h"
#include "services/my_vpn/tunnel_status.h"

namespace quelvo {

enum class ConnectState { connect, connecting, disconnect, disconnecting };

// "ConnectState.connect" and so on.
inline std::string toString(ConnectState s) {
  static constexpr MemberNames<4> kNames{"connect", "connecting", "disconnect", "disconnecting"};
  return memberText("ConnectState", kNames, s, "disconnect");
}

// connected -> connect, connecting -> connecting, disconnecting -> disconnecting,
// disconnected -> disconnect; unknown leaves the control as it is (none).
inline std::optional<ConnectState> connectStateFor(TunnelStatus status) {
  switch (status) {
    case TunnelStatus::connected:
      return ConnectState::connect;
    case TunnelStatus::connecting:
      return ConnectState::connecting;
    case TunnelStatus::disconnecting:
      return ConnectState::disconnecting;
    case TunnelStatus::disconnected:
      return ConnectState::disconnect;
    case TunnelStatus::unknown:
      break;
  }
  return std::nullopt;
}

}  // namespace quelvo

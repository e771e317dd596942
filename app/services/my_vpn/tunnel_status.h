#pragma once
// The engine's view of the tunnel.
#include <string>
#include <string_view>

namespace quelvo {

enum class TunnelStatus { connected, connecting, disconnected, disconnecting, unknown };

// "TunnelStatus." + the member name.
std::string toString(TunnelStatus status);
// The member name alone, as trace lines show it.
std::string_view tunnelStatusMemberName(TunnelStatus status);

}  // namespace quelvo

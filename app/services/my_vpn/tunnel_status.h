#pragma once
// The engine's view of the tunnel.
#include <string>

namespace quelvo {

enum class TunnelStatus { connected, connecting, disconnected, disconnecting, unknown };

// "TunnelStatus." + the member name.
std::string toString(TunnelStatus status);

}  // namespace quelvo

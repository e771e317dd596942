#pragma once
// The network and wake watch behind the start-up's network hooks, and the start-up report of a
// network check while the application was closed.
namespace quelvo {

void installNetworkWatchStartupSeams();

}  // namespace quelvo

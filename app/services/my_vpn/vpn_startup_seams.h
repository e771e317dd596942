#pragma once
// The tunnel side's part of the start-up: the daemon's protocol list and the kill switch flag.
namespace quelvo {

void installVpnStartupSeams();

}  // namespace quelvo

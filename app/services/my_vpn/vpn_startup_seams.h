#pragma once
// The tunnel side's part of the start-up: the daemon's protocol list, the kill switch flag and the
// engine's stores, the tunnel controller behind the preferred protocol and the session, and the
// network and wake watch.
namespace quelvo {

void installVpnStartupSeams();

}  // namespace quelvo

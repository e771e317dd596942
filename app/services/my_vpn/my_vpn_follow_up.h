#pragma once
// Puts the premium policy-recovery capture and the server watches behind the connect road's seams.
#include "models/active_service.h"

namespace quelvo {

// What the connect road tells the server watches after every successful connect.
void noteServerWatchesConnected(const ActiveService& service, bool splitTunnelActive);

void installMyVpnFollowUp();

}  // namespace quelvo

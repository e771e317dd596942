#pragma once

namespace quelvo {

// Puts the trial's parts behind the seams other modules leave for it: the live attempt on the
// app's own tunnel, sign-in and request events, and the checkout's events to the keep flow.
void installNopayNeighbours();

}  // namespace quelvo

#pragma once
// Puts the free tariff where its neighbours call it: the engine's free allocation, home's free
// events and takeover, the text of a free connect failure and the list position of the saved
// free service.
#include "pages/home/view/home_view_seams.h"

namespace quelvo {

void installFreeVpnNeighbours();

// Home's problem sheet card: FreeProblemCard answering "takeover", "settings" (notifications
// and sign-in), "shared", "compare" and "retry".
Widget freeHomeProblemCard(FreeProblemArgs a);

}  // namespace quelvo

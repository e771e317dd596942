#pragma once
// The free page in the page registry and behind the start-up's free page seam, which home, the
// server settings, the location picker, the free link and the purchase router open it through.
#include "utils/app_routes.h"

namespace quelvo {

class PageRegistry;

void installFreeVpnPages(PageRegistry& pages);
void installFreeVpnPageNeighbours();

}  // namespace quelvo

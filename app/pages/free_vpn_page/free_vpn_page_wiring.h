#pragma once
// The free page in the page registry, where home, the server settings, the location picker, the
// free link and the purchase router open it by its route.
#include "utils/app_routes.h"

namespace quelvo {

class PageRegistry;

void installFreeVpnPages(PageRegistry& pages);

}  // namespace quelvo

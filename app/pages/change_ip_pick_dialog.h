#pragma once
// The change-IP link's question of which service, one button a service.
#include "utils/page_registry.h"

namespace quelvo {

void installChangeIpPickPages(PageRegistry& pages);

}  // namespace quelvo

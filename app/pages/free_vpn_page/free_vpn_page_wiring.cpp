/*
 * Registers the free page under its route and hands the placement from the route's arguments to
 * the page.
 */
#include "pages/free_vpn_page/free_vpn_page_wiring.h"

#include "pages/free_vpn_page/free_vpn_page.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"

namespace quelvo {

void installFreeVpnPages(PageRegistry& pages) {
  pages.add<FreeVpnPageArgs>(
      kFreeVpnRoute, [](const FreeVpnPageArgs& args) { return MakeFreeVpnPage(args.placement); });
}

}  // namespace quelvo

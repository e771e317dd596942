/*
 * Puts the split exits module's missing-destination function and its two banners into the page's
 * seams, so the page reaches them through locationSplitSeams().
 */
#include "pages/split/location_split_install.h"

#include "pages/split/location_split_page.h"
#include "pages/split/location_split_seams.h"
#include "services/split_routing/split_missing_exits.h"
#include "utils/app_routes.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {

void installLocationSplitNeighbours() {
  LocationSplitSeams& page = locationSplitSeams();
  page.missingDestinations.install(&splitMissingDestinations);
  page.missingExitBanner.install(
      [](int count, std::string entryServiceId, std::function<void()> onChoose) {
        return SplitMissingExitBanner({.count = count,
                                       .onChoose = std::move(onChoose),
                                       .entryServiceId = std::move(entryServiceId)});
      });
  page.exitRulesBanner.install(
      [](ActiveServiceList services, std::function<void(ActiveServicePtr)> onOpen) {
        // Taken before services is moved into the banner below, because the down exits are picked
        // from it.
        ActiveServiceList down = downSplitExits(services);
        // With no exit down the seam answers an empty Widget, not a banner with an empty list.
        if (down.empty()) return Widget();
        return SplitExitRulesBanner({.exits = std::move(down),
                                     .services = std::move(services),
                                     .onOpen = [onOpen](const ActiveServicePtr& s) {
                                       // Calling an empty std::function would throw, so without a
                                       // handler the callback does nothing.
                                       if (onOpen) onOpen(s);
                                     }});
      });
}

}  // namespace quelvo

#pragma once
// What the location split page draws or derives through the split exits module: the missing
// destinations, the warning of a destination whose exit is down, and the two exit banners. The
// defaults follow the rules of missing and down exits; the banners draw nothing until that module
// installs them. Tests `replace` a seam (null puts the default back).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/active_service.h"
#include "models/app_route_preset.h"
#include "models/location_split_config.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct LocationSplitSeams : SeamTable {
  // splitMissingDestinations (configuration, services, application presets).
  Seam<std::vector<std::string>(const LocationSplitConfig&, const ActiveServiceList&,
                                const std::vector<AppRoutePreset>&)>
      missingDestinations;
  // SplitMissingExitBanner (count, entry service id, choose action or none).
  Seam<Widget(int, std::string, std::function<void()>)> missingExitBanner;
  // SplitExitRulesBanner over downSplitExits of the services (nothing when none is down).
  Seam<Widget(ActiveServiceList, std::function<void(ActiveServicePtr)>)> exitRulesBanner;

  LocationSplitSeams();
  static void resetForTest();
};

LocationSplitSeams& locationSplitSeams();

}  // namespace quelvo

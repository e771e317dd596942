#include "pages/split/location_split_seams.h"

#include <memory>
#include <stdexcept>

#include "services/split_routing/split_missing_exits.h"
#include "utils/process_instance.h"

namespace quelvo {

LocationSplitSeams::LocationSplitSeams()
    : missingDestinations("splitMissingDestinations", splitMissingDestinations),
      // The split notices' module always puts the banners in: a page built without them is a
      // fault, not a page that silently lacks them.
      missingExitBanner("SplitMissingExitBanner",
                        [](int, std::string, std::function<void()>) -> Widget {
                          throw std::logic_error("SplitMissingExitBanner: not installed");
                        }),
      exitRulesBanner("SplitExitRulesBanner",
                      [](ActiveServiceList, std::function<void(ActiveServicePtr)>) -> Widget {
                        throw std::logic_error("SplitExitRulesBanner: not installed");
                      }) {}

LocationSplitSeams& locationSplitSeams() { return processInstance<LocationSplitSeams>(); }

void LocationSplitSeams::resetForTest() { renewProcessInstance<LocationSplitSeams>(); }

}  // namespace quelvo

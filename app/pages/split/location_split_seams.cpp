#include "pages/split/location_split_seams.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

#include "localization/translations.h"
#include "services/split_routing/app_routes.h"
#include "utils/process_instance.h"

namespace quelvo {
std::vector<std::string> missingSplitDestinations(const LocationSplitConfig& config,
                                                  const ActiveServiceList& services,
                                                  const std::vector<AppRoutePreset>& appPresets) {
  const std::string& entry = config.entryServiceId;
  if (entry.empty()) return {};
  std::set<std::string> reachable;
  for (const auto& s : services) {
    if (s && splitDestinationReachable(*s)) reachable.insert(s->id);
  }
  std::set<std::string> missing;  // ordered as text
  auto consider = [&](const std::string& id) {
    if (AppRoutePreset::isServiceId(id) && id != entry && !reachable.count(id)) missing.insert(id);
  };
  consider(config.others);
  for (const auto& rule : config.rules) consider(rule.destination);
  for (const auto& preset : appPresets) {
    if (auto exit = preset.exitServiceId()) consider(*exit);
  }
  return {missing.begin(), missing.end()};
}

LocationSplitSeams::LocationSplitSeams()
    : missingDestinations("splitMissingDestinations", missingSplitDestinations),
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

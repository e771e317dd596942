#include "pages/split/location_split_seams.h"

#include <algorithm>
#include <memory>
#include <set>

#include "localization/catalog_names.h"
#include "localization/translations.h"
#include "services/split_routing/app_routes.h"

namespace quelvo {
namespace {

// splitExitPlaceName of the service the status's exit names: its city in the interface language,
// else its location.
std::optional<std::string> downExitWarning(const ActiveService& service,
                                           const ActiveServiceList& services) {
  if (!service.splitExit) return std::nullopt;
  std::string place;
  for (const auto& s : services) {
    if (!s || s->id != service.splitExit->entry) continue;
    CatalogNameEntries names;
    for (const auto& n : s->cityNames) names.emplace_back(n.lang, n.name);
    const auto city = localizedCatalogName(names, Translations::language());
    place = city && !city->empty() ? *city : s->location;
    break;
  }
  return trArgs("split_exit_row", {place});
}

std::unique_ptr<LocationSplitSeams>& slot() {
  static std::unique_ptr<LocationSplitSeams> seams;
  return seams;
}

}  // namespace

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
      exitRowWarning("splitExitPlaceName", downExitWarning),
      missingExitBanner("SplitMissingExitBanner",
                        [](int, std::string, std::function<void()>) { return Widget(); }),
      exitRulesBanner(
          "SplitExitRulesBanner",
          [](ActiveServiceList, std::function<void(ActiveServicePtr)>) { return Widget(); }) {}

LocationSplitSeams& locationSplitSeams() {
  auto& s = slot();
  if (!s) s = std::make_unique<LocationSplitSeams>();
  return *s;
}

void LocationSplitSeams::resetForTest() { slot() = std::make_unique<LocationSplitSeams>(); }

}  // namespace quelvo

#pragma once
// The location split editor: which service carries the split (the entry), where each traffic
// preset goes, where all other traffic goes. The page edits the opener's configuration object in
// place and closes with the saved configuration after a successful save.
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/location_split_config.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

class LocationSplitPage : public StatefulWidget {
 public:
  explicit LocationSplitPage(LocationSplitPageArgs a) : args(std::move(a)) {}
  LocationSplitPageArgs args;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "LocationSplitPage"; }

  // Target rules of composed presets (location_split_targets.cpp); pure functions.
  static std::string normalizeTarget(const std::string& s);
  static bool isValidTarget(const std::string& s);
  static bool isNetworkTarget(const std::string& s);
  // Only for a text isNetworkTarget accepts.
  static std::string canonicalNetwork(const std::string& s);
  static std::string _stripIpBrackets(const std::string& s);
};
Widget MakeLocationSplitPage(LocationSplitPageArgs args);

class PageRegistry;
void installLocationSplitPages(PageRegistry& pages);

// A composed preset of targets: the network targets in canonical form, then the other valid ones
// normalised, each list without repeats in first-seen order; no names, network count 0.
TrafficPreset composedTrafficPreset(std::string id, std::string name,
                                    const std::vector<std::string>& targets);

// Loads the configuration, the preset catalogue and the services, each step only while `isCurrent`
// holds, and opens the editor; answers what it saved, or nothing (left without saving, or the test
// failed before it opened). Load errors are not caught: a services failure throws a StateError
// with its message.
Task<std::optional<LocationSplitConfig>> openLocationSplitRoutes(
    BuildContext& context, std::function<bool()> isCurrent,
    std::function<void(const std::any&)> onServiceSettingsResult, AccountRequestScope scope);

// The three loads of an opening, without pushing anything: the editor's arguments, or nothing
// when the test failed at a step. The same error rules as openLocationSplitRoutes.
Task<std::optional<LocationSplitPageArgs>> loadLocationSplitEditor(AccountRequestScope scope,
                                                                   std::function<bool()> isCurrent);

}  // namespace quelvo

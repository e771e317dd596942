#pragma once
// The blocked sites page: what the split "block" rules stopped lately, refreshed every 3 s while
// shown, with clearing, the blocked-site notification switch and the way back to the split rules.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "foundation/task.h"
#include "utils/app_routes.h"
#include "widgets/element.h"
#include "widgets/key.h"

namespace quelvo {

inline constexpr std::chrono::seconds kBlockedSitesRefresh{3};

class BlockedSitesPage : public StatefulWidget {
 public:
  explicit BlockedSitesPage(std::function<void()> onEditRules)
      : onEditRules(std::move(onEditRules)) {}
  // none: the edit-rules button opens the split editor itself
  std::function<void()> onEditRules;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "BlockedSitesPage"; }
};
Widget MakeBlockedSitesPage(std::function<void()> onEditRules = {});

// How long ago an event was, in the interface language: "blocked_sites_just_now" under a minute
// (and for times ahead), minutes, hours, else the date as "d MMM, HH:mm".
std::string blockedSiteAgo(std::chrono::system_clock::time_point at,
                           std::chrono::system_clock::time_point now);

// Loads what the split editor needs and opens it over the view's navigator; a failure ends in a
// snack bar (on the host of `snackBars` when given, else the nearest above the view) while the
// view is shown and its account current.
Task<void> openLocationSplitEditor(StateBase& view, const GlobalKey* snackBars = nullptr);

// Puts the blocked-site banner around the application's content.
void installBlockedSiteNeighbours();

}  // namespace quelvo

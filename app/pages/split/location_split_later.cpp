// The location split page's rule picker and its way to the blocked sites page.
#include <algorithm>
#include <set>

#include "pages/settings/blocked_sites_page.h"
#include "pages/split/location_split_state.h"
#include "utils/my_navigator.h"
#include "utils/page_registry.h"

namespace quelvo {

// The presets no rule uses yet; the picked one becomes a rule without a destination.
Task<void> LocationSplitPageState::add() {
  if (saving || !mounted()) co_return;
  const Alive alive = this->alive();
  std::set<std::string> used;
  for (const auto& r : c->rules) used.insert(r.presetId);
  std::vector<TrafficPreset> offered;
  for (const auto& p : presets())
    if (!used.count(p.id)) offered.push_back(p);
  auto picked = pickPreset(context(), std::move(offered));
  const std::optional<std::string> id = co_await picked;
  if (!alive || !mounted() || !id) co_return;
  setState([&] { c->rules.push_back({*id, ""}); });
}

void LocationSplitPageState::_openBlockedSites() {
  BuildContext* at = &context();
  BlockedSitesPageArgs args{.onEditRules = [at, alive = alive()] {
    if (alive) MyNavigator::pop(*at);
  }};
  spawn(pages().open(*at, kBlockedSitesPageRoute, args), "split blocked sites");
}

}  // namespace quelvo

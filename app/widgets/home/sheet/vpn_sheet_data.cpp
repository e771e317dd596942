/*
 * Turns the account's service list into routes and answers the sheet's questions about selection,
 * visibility and row extras. Routes are rebuilt from services on each call and not cached, so a
 * result reflects the split configuration adopted at that moment, and the routes handed out are
 * the caller's own copies.
 */
#include "widgets/home/sheet/vpn_sheet_data.h"

#include <set>

#include "services/split_routing/split_missing_exits.h"

namespace quelvo {

std::vector<VpnRoute> buildVpnRoutes(const ActiveServiceList& services) {
  // The freshest known split configuration is the one the missing-exits watch adopted last.
  const auto& config = SplitMissingExitsWatch::instance().config;
  const SplitServiceIndex index = splitServiceIndex(services);
  std::vector<VpnRoute> routes;
  routes.reserve(services.size());
  for (const auto& s : services) {
    if (!s) continue;
    routes.push_back({s, splitExitsIn(s, index, config)});
  }
  return routes;
}

std::optional<VpnRoute> VpnSheetData::selectedRoute() const {
  if (!selectedId) return std::nullopt;
  for (auto& r : routes())
    if (r.service->id == *selectedId) return r;
  return std::nullopt;
}

std::vector<VpnRoute> VpnSheetData::listRoutes() const {
  // Matching by id, not by pointer, lets a different object for the same service count as visible;
  // services a, b, c with visible c, a give a, c.
  std::set<std::string> visible;
  for (const auto& s : visibleServices)
    if (s) visible.insert(s->id);
  std::vector<VpnRoute> out;
  for (auto& r : routes())
    if (visible.count(r.service->id)) out.push_back(std::move(r));
  return out;
}

Widgets VpnSheetData::noticesFor(const VpnRoute& route) const {
  if (!rowNotice) return {};
  if (Widget w = rowNotice(route.service)) return {w};
  return {};
}

Widgets VpnSheetData::footersFor(const VpnRoute& route) const {
  if (!rowFooter) return {};
  if (Widget w = rowFooter(route.service)) return {w};
  return {};
}

VpnSheetData VpnSheetData::copyWith() const {
  VpnSheetData copy = *this;
  copy.listHeader.clear();
  return copy;
}

}  // namespace quelvo

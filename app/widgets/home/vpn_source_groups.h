#pragma once
// The sources the home service list can be narrowed to: "personal", "shared", each company
// ("company:" and its organisation), "friends" (every service shared with the user) and "free",
// in that order; "all" filters nothing.
#include <string>
#include <utility>
#include <vector>

#include "widgets/home/vpn_list_groups.h"

namespace quelvo {

using VpnSourceGroups = std::vector<std::pair<std::string, ActiveServiceList>>;

// With includeFree an empty "free" source is added when there is none.
VpnSourceGroups vpnSourceGroups(const ActiveServiceList& services, bool includeFree,
                                const OrganizationLookup& lookup = {});
// The chosen key while more than one source exists and it is among them, else "all".
std::string effectiveVpnSource(const ActiveServiceList& services, const std::string& chosen,
                               bool includeFree, const OrganizationLookup& lookup = {});
// All services for "all", else those of the effective source.
ActiveServiceList filterVpnSources(const ActiveServiceList& services, const std::string& chosen,
                                   bool includeFree, const OrganizationLookup& lookup = {});

}  // namespace quelvo

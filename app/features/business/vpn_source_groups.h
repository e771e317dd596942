#pragma once
// The sources of the home service list (personal, shared, each company, friends, free): which
// exist, which one the user's choice puts in effect, and which services it shows. A company
// service without its own organization is placed through the company grants.
#include <string>
#include <utility>
#include <vector>

#include "models/active_service.h"
#include "widgets/home/vpn_list_groups.h"

namespace quelvo {

inline constexpr const char* kAllVpnSources = "all";

// Source key and its services, in the order of first appearance.
using VpnSourceGroups = std::vector<std::pair<std::string, ActiveServiceList>>;

// Without a lookup, BusinessState's organizationForService.
VpnSourceGroups vpnSourceGroups(const ActiveServiceList& services, bool includeFree,
                                const OrganizationLookup& lookup = {});
std::string effectiveVpnSource(const ActiveServiceList& services, const std::string& chosen,
                               bool includeFree, const OrganizationLookup& lookup = {});
ActiveServiceList filterVpnSources(const ActiveServiceList& services, const std::string& chosen,
                                   bool includeFree, const OrganizationLookup& lookup = {});

}  // namespace quelvo

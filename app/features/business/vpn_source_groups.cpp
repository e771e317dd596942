/*
 * Sorts the home list's services by source key and decides which of them a chosen source shows.
 * filterVpnSources asks effectiveVpnSource, which builds the groups with vpnSourceGroups; all
 * three must resolve the lookup alike, or a service could be grouped under one key and filtered
 * under another.
 */
#include "features/business/vpn_source_groups.h"

#include <algorithm>

#include "features/business/business_state.h"

namespace quelvo {
namespace {

OrganizationLookup orBusinessState(const OrganizationLookup& lookup) {
  if (lookup) return lookup;
  return [](const std::string& serviceId) {
    return BusinessState::instance().organizationForService(serviceId);
  };
}

}  // namespace

VpnSourceGroups vpnSourceGroups(const ActiveServiceList& services, bool includeFree,
                                const OrganizationLookup& lookup) {
  const OrganizationLookup find = orBusinessState(lookup);
  VpnSourceGroups out;
  for (const auto& group : groupServicesForList(services, find)) {
    for (const auto& service : group.services) {
      const std::string key = vpnGroupSourceKey(*service, find);
      auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == key; });
      if (it == out.end()) {
        out.emplace_back(key, ActiveServiceList{});
        // Taken anew, since emplace_back may reallocate the vector and leave the old iterator
        // invalid.
        it = out.end() - 1;
      }
      it->second.push_back(service);
    }
  }
  const bool hasFree =
      std::any_of(out.begin(), out.end(), [](const auto& e) { return e.first == "free"; });
  if (includeFree && !hasFree) out.emplace_back("free", ActiveServiceList{});
  return out;
}

std::string effectiveVpnSource(const ActiveServiceList& services, const std::string& chosen,
                               bool includeFree, const OrganizationLookup& lookup) {
  const VpnSourceGroups groups = vpnSourceGroups(services, includeFree, lookup);
  const bool known =
      std::any_of(groups.begin(), groups.end(), [&](const auto& e) { return e.first == chosen; });
  // A single source leaves nothing to choose and a vanished one matches no group, so both fall
  // back to all. With one company's services and includeFree there are two groups, so "free" takes
  // effect and shows an empty list.
  return groups.size() > 1 && known ? chosen : std::string(kAllVpnSources);
}

ActiveServiceList filterVpnSources(const ActiveServiceList& services, const std::string& chosen,
                                   bool includeFree, const OrganizationLookup& lookup) {
  const std::string source = effectiveVpnSource(services, chosen, includeFree, lookup);
  if (source == kAllVpnSources) return services;
  const OrganizationLookup find = orBusinessState(lookup);
  ActiveServiceList out;
  // Walks the original list, so the result keeps its order rather than the group order.
  for (const auto& service : services)
    if (service && vpnGroupSourceKey(*service, find) == source) out.push_back(service);
  return out;
}

}  // namespace quelvo

#include "widgets/home/vpn_source_groups.h"

#include <algorithm>

namespace quelvo {

VpnSourceGroups vpnSourceGroups(const ActiveServiceList& services, bool includeFree,
                                const OrganizationLookup& lookup) {
  VpnSourceGroups out;
  for (const auto& group : groupServicesForList(services, lookup)) {
    const std::string key = group.kind == VpnGroupKind::guest ? "friends" : group.key;
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == key; });
    if (it == out.end()) {
      out.emplace_back(key, ActiveServiceList{});
      it = out.end() - 1;
    }
    it->second.insert(it->second.end(), group.services.begin(), group.services.end());
  }
  const bool hasFree =
      std::any_of(out.begin(), out.end(), [](const auto& p) { return p.first == "free"; });
  if (includeFree && !hasFree) out.emplace_back("free", ActiveServiceList{});
  return out;
}

std::string effectiveVpnSource(const ActiveServiceList& services, const std::string& chosen,
                               bool includeFree, const OrganizationLookup& lookup) {
  const auto groups = vpnSourceGroups(services, includeFree, lookup);
  if (groups.size() < 2) return "all";
  for (const auto& [key, _] : groups)
    if (key == chosen) return chosen;
  return "all";
}

ActiveServiceList filterVpnSources(const ActiveServiceList& services, const std::string& chosen,
                                   bool includeFree, const OrganizationLookup& lookup) {
  const std::string source = effectiveVpnSource(services, chosen, includeFree, lookup);
  if (source == "all") return services;
  ActiveServiceList out;
  for (const auto& s : services)
    if (s && vpnGroupSourceKey(*s, lookup) == source) out.push_back(s);
  return out;
}

}  // namespace quelvo

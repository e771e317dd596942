#include "widgets/home/vpn_list_groups.h"

#include <algorithm>

#include "models/wire_name_table.h"

namespace quelvo {
namespace {

std::optional<std::string> organizationOf(const ActiveService& service,
                                          const OrganizationLookup& lookup) {
  if (service.corporateOrganizationId && !service.corporateOrganizationId->empty()) {
    return service.corporateOrganizationId;
  }
  if (lookup) {
    if (auto org = lookup(service.id); org && !org->empty()) return org;
  }
  return std::nullopt;
}

std::string groupKeyOf(const ActiveService& service, VpnGroupKind kind,
                       const OrganizationLookup& lookup) {
  if (kind == VpnGroupKind::guest) {
    return "friend:" + (service.sharedBy && !service.sharedBy->empty() ? *service.sharedBy
                                                                       : std::string("unknown"));
  }
  return vpnGroupSourceKey(service, lookup);
}

}  // namespace

std::string toString(VpnGroupKind kind) {
  static constexpr MemberNames<5> kNames{"personal", "shared", "corporate", "guest", "free"};
  return memberText("VpnGroupKind", kNames, kind, "personal");
}

VpnGroupKind vpnGroupKindOf(const ActiveService& service, const OrganizationLookup& lookup) {
  if (organizationOf(service, lookup)) return VpnGroupKind::corporate;
  if (service.isGuest()) return VpnGroupKind::guest;
  if (service.isFree() || service.vpnTier == "free") return VpnGroupKind::free;
  if (service.vpnTier == "shared") return VpnGroupKind::shared;
  return VpnGroupKind::personal;
}

std::string vpnGroupSourceKey(const ActiveService& service, const OrganizationLookup& lookup) {
  switch (vpnGroupKindOf(service, lookup)) {
    case VpnGroupKind::corporate:
      return "company:" + *organizationOf(service, lookup);
    case VpnGroupKind::guest:
      return "friends";
    case VpnGroupKind::free:
      return "free";
    case VpnGroupKind::shared:
      return "shared";
    case VpnGroupKind::personal:
      break;
  }
  return "personal";
}

std::vector<VpnListGroup> groupServicesForList(const ActiveServiceList& services,
                                               const OrganizationLookup& lookup) {
  std::vector<VpnListGroup> groups;
  for (const auto& s : services) {
    if (!s) continue;
    const auto kind = vpnGroupKindOf(*s, lookup);
    const auto key = groupKeyOf(*s, kind, lookup);
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.key == key; });
    if (it == groups.end()) {
      groups.push_back({kind, key, {}});
      it = groups.end() - 1;
    }
    it->services.push_back(s);
  }
  // Same kinds keep the order of their first service.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.kind < b.kind; });
  return groups;
}

}  // namespace quelvo

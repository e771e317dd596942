#pragma once
// How the location sheet groups the account's services (own, shared, per company, per person who
// shared, free) and which source each belongs to for the source filter.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/active_service.h"

namespace quelvo {

// In list order.
enum class VpnGroupKind { personal, shared, corporate, guest, free };
// "VpnGroupKind.<member>".
std::string toString(VpnGroupKind kind);

struct VpnListGroup {
  VpnGroupKind kind = VpnGroupKind::personal;
  std::string key;
  ActiveServiceList services;  // in the order they came
};

// The organization a service belongs to when the record names none (BusinessState's lookup).
using OrganizationLookup = std::function<std::optional<std::string>(const std::string& serviceId)>;

VpnGroupKind vpnGroupKindOf(const ActiveService& service, const OrganizationLookup& lookup = {});
// "personal", "shared", "company:<organization>", "friends" or "free".
std::string vpnGroupSourceKey(const ActiveService& service, const OrganizationLookup& lookup = {});
// Groups keyed as the source key, except guests: "friend:<shared_by>" ("friend:unknown").
std::vector<VpnListGroup> groupServicesForList(const ActiveServiceList& services,
                                               const OrganizationLookup& lookup = {});

}  // namespace quelvo

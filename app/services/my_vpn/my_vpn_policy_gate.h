#pragma once
// The company policy gate of a premium company connect and the watch of the company tunnel that
// follows it: the connect road reaches both through its neighbour table.
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"

namespace quelvo {

inline constexpr const char* kCompanyNoticeRefused = "Company activity notice was not accepted";
inline constexpr const char* kCorporatePolicyScopeMismatch = "Corporate policy scope mismatch";

// What the company watch guards: the service, under which account revision and policy version.
struct CorporateWatchTarget {
  int64_t accountRevision = 0;
  ActiveService service;
  int64_t policyVersion = 0;
};

// Fetches the service's policy, checks it is this organisation's and this service's, and lets the
// activity notice ask for consent.
Task<CompanyGateVerdict> corporatePolicyGate(ActiveService service, int64_t accountRevision,
                                             int64_t intentRevision,
                                             std::function<bool()> isCurrent);

// The connect road's watch calls (started, never awaited by it).
void armCorporateWatch(ActiveService service, int64_t accountRevision, int64_t policyVersion,
                       int64_t intentRevision, std::shared_ptr<LinuxDaemonVPNProtocol> engine);
void rearmCorporateWatch(std::shared_ptr<void> target, int64_t accountRevision,
                         std::string previousServiceId, int64_t intentRevision,
                         std::shared_ptr<LinuxDaemonVPNProtocol> engine);
void cancelCorporateWatch();

}  // namespace quelvo

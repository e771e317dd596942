#pragma once
// The connect's calls into pieces that are built elsewhere. Each is a named seam with an inert
// default; the piece that builds a neighbour installs its behaviour over it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_vpn/connect_result.h"
#include "services/my_vpn/vpn_neighbours.h"
#include "utils/seam.h"

namespace quelvo {

class LinuxDaemonVPNProtocol;

// A fresh free session, or why there is none.
struct FreeAllocation {
  std::optional<ActiveService> service;
  std::optional<std::string> errorReason;
};

// The company policy gate's verdict for one connect.
struct CompanyGateVerdict {
  bool passed = false;
  int64_t policyVersion = 0;
  // Set by a gate that failed while the connect was current.
  std::optional<ConnectResult> result;
};

inline constexpr const char* kCompanyPolicyUnavailable =
    "Company access or routing policy is unavailable: ";

struct MyVpnConnectNeighbours : SeamTable {
  // The profile of a service whose list carried only a summary.
  NeighbourSeam<Task<DataOrFailure<ActiveService>>(ActiveService service, std::string key,
                                                   AccountRequestScope scope,
                                                   std::function<bool()> isCurrent)>
      getServiceConfiguration;
  NeighbourSeam<Task<FreeAllocation>(std::function<bool()> isCurrent)> allocateSavedDetailed;
  NeighbourSeam<Task<CompanyGateVerdict>(ActiveService service, int64_t accountRevision,
                                         int64_t intentRevision, std::function<bool()> isCurrent)>
      companyPolicyGate;
  NeighbourSeam<void(ActiveService service, int64_t accountRevision, int64_t policyVersion,
                     int64_t intentRevision, std::shared_ptr<LinuxDaemonVPNProtocol> engine)>
      watchCorporatePolicy;
  // Re-arms the watch of `target` when it belongs to that account revision and service.
  NeighbourSeam<void(std::shared_ptr<void> target, int64_t accountRevision,
                     std::string previousServiceId, int64_t intentRevision,
                     std::shared_ptr<LinuxDaemonVPNProtocol> engine)>
      rearmCorporateWatch;
  NeighbourSeam<void()> cancelCorporateWatch;
  // KestrixVPNProtocol::capturePolicyRecovery: the capture's isCurrent; empty for none.
  NeighbourSeam<std::function<bool()>(std::string serviceId, std::function<bool()> owns)>
      capturePolicyRecovery;
  NeighbourSeam<void(ActiveService service, bool splitTunnelActive)> serverWatchesNoteConnected;
  NeighbourSeam<void(std::string protocol, ConnectResult result, std::string serviceId)>
      autofixRecordConnect;
  NeighbourSeam<void(std::string serviceId, std::string protocol)> speedTestOnConnected;
  NeighbourSeam<void(AccountRequestScope scope, std::string attemptId, VpnBridgeOutcome outcome,
                     std::optional<std::string> owner, int64_t port,
                     std::optional<std::string> message, std::function<bool()> current,
                     std::string protocol, std::string serviceId,
                     std::function<bool()> stillActive)>
      diagnosticsReportAttempt;
  // The assistant's failure code carried by a failure text.
  NeighbourSeam<std::optional<std::string>(const std::optional<std::string>& message)>
      oskelLocalFailureCode;
  NeighbourSeam<void(bool success, std::function<bool()> owns)> storeReviewAfterConnect;

  MyVpnConnectNeighbours();

  static void resetForTest();
};

MyVpnConnectNeighbours& myVpnConnectNeighbours();

}  // namespace quelvo

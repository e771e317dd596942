#pragma once
// What the location split page's save asks of the engine: the owned configuration apply, the
// tunnel's status and identity, the reconnect and the fallback restart, the saved-routing
// registration, the cache drops and the services fetch. Each member carries the engine call's
// name and defaults to it; page tests `replace` the ones they drive (plain functions or lambdas
// without captures for those answering a task).
#include <functional>
#include <optional>
#include <string>

#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_vpn/my_vpn.h"
#include "utils/seam.h"

namespace quelvo {

struct LocationSplitEngine : SeamTable {
  Seam<ApplyAttemptPtr(TunnelTest)> beginOwnedConfigurationApply;
  Seam<Task<TunnelStatus>(StatusArgs)> status;
  Seam<std::optional<std::string>()> activeServiceId;
  // The engine's intent generation, which an attempt captures at its start.
  Seam<int64_t()> intentRevision;
  Seam<VPNProtocolType()> selectedProtocol;
  Seam<void(VPNProtocolType)> selectProtocol;
  Seam<Task<bool>(std::string, ReconnectArgs)> reconnectIfActive;
  Seam<Task<bool>(ActiveService, ConnectArgs)> connectService;
  Seam<Task<bool>(DisconnectArgs)> disconnect;
  // KestrixVPNProtocol::requireSavedRouting: its release callback.
  Seam<std::function<void()>(std::string, std::optional<int64_t>)> requireSavedRouting;
  // KestrixProfileCache::invalidateAll.
  Seam<Task<void>(std::function<bool()>)> invalidateAll;
  // ServiceConfigurationCache::clear.
  Seam<Task<void>(std::function<std::optional<bool>()>)> clearServiceConfigurations;
  // ActiveServicesCacheService::requestRefresh without a scope or a test.
  Seam<Task<void>()> requestRefresh;
  // ActiveServicesApi::getActiveServices with its defaults.
  Seam<Task<DataOrFailure<ActiveServiceList>>()> getActiveServices;
  // ActiveServicesCacheService's memory list while it is the current account's, and its last
  // known list for the current account.
  Seam<std::optional<ActiveServiceList>()> cachedServicesForAccount;

  LocationSplitEngine();
  static void resetForTest();
};

LocationSplitEngine& locationSplitEngine();

}  // namespace quelvo

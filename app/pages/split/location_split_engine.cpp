/*
 * Binds the seams of the table to the live calls of the VPN engine, the Kestrix protocol, the
 * caches and the services API. The page reaches them through locationSplitEngine(), which hands
 * out one shared table, so a seam replaced there is replaced for later callers too. Building the
 * table calls nothing in the engine; the work happens when a seam is invoked.
 */
#include "pages/split/location_split_engine.h"

#include <memory>

#include "services/my_api/active_services_api.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/service_configuration_cache.h"
#include "utils/process_instance.h"

namespace quelvo {
// The state getters read MyVPN::state() at the moment of the call, so two reads around a co_await
// can differ; selectProtocol writes the same field that selectedProtocol reads. The lambdas also
// give the exact signature a seam declares, since default arguments are no part of a function's
// type.
LocationSplitEngine::LocationSplitEngine()
    : beginOwnedConfigurationApply(
          "MyVPN.beginOwnedConfigurationApply",
          [](TunnelTest test) { return MyVPN::beginOwnedConfigurationApply(std::move(test)); }),
      status("MyVPN.status", [](StatusArgs args) { return MyVPN::status(std::move(args)); }),
      activeServiceId(
          "MyVPN.activeServiceId",
          []() -> std::optional<std::string> { return MyVPN::state().activeServiceId; }),
      intentRevision("MyVPN.intentRevision", [] { return MyVPN::state()._intentRevision; }),
      selectedProtocol("MyVPN.selectedProtocol", [] { return MyVPN::state()._selectedProtocol; }),
      selectProtocol("MyVPN.selectedProtocol=",
                     [](VPNProtocolType type) { MyVPN::state()._selectedProtocol = type; }),
      reconnectIfActive("MyVPN.reconnectIfActive",
                        [](std::string id, ReconnectArgs args) {
                          return MyVPN::reconnectIfActive(std::move(id), std::move(args));
                        }),
      connectService("MyVPN.connectService",
                     [](ActiveService service, ConnectArgs args) {
                       return MyVPN::connectService(std::move(service), std::move(args));
                     }),
      disconnect("MyVPN.disconnect",
                 [](DisconnectArgs args) { return MyVPN::disconnect(std::move(args)); }),
      requireSavedRouting("KestrixVPNProtocol.requireSavedRouting",
                          [](std::string id, std::optional<int64_t> revision) {
                            // Answers directly, without a task, so nothing is awaited between the
                            // call and holding the release callback.
                            return KestrixVPNProtocol::requireSavedRouting(id, revision);
                          }),
      invalidateAll("KestrixProfileCache.invalidateAll",
                    [](std::function<bool()> test) {
                      return KestrixProfileCache::invalidateAll(std::move(test));
                    }),
      clearServiceConfigurations("ServiceConfigurationCache.clear",
                                 [](std::function<std::optional<bool>()> test) {
                                   return ServiceConfigurationCache::clear(std::move(test));
                                 }),
      requestRefresh("ActiveServicesCacheService.requestRefresh",
                     [] { return ActiveServicesCacheService::requestRefresh(); }),
      getActiveServices("MyAPI.getActiveServices",
                        [] { return ActiveServicesApi::getActiveServices(); }),
      cachedServicesForAccount("ActiveServicesCacheService.lastKnownForCurrentAccount", [] {
        return ActiveServicesCacheService::lastKnownForCurrentAccount();
      }) {}

LocationSplitEngine& locationSplitEngine() { return processInstance<LocationSplitEngine>(); }

// Renews the same per-type instance that locationSplitEngine() returns; a freshly constructed
// table has the default calls again, without an earlier test's replacements.
void LocationSplitEngine::resetForTest() { renewProcessInstance<LocationSplitEngine>(); }

}  // namespace quelvo

/*
 * Connects the stores to callers that know them only as function slots. Small adapters give each
 * store call the signature its slot expects, and one install function puts them into the start-up
 * seams, the services hooks and the session seams. Nothing is loaded or cleared at install time;
 * work starts when a slot is called.
 */
#include "services/my_vpn/stores/engine_stores_install.h"

#include <string>

#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/my_vpn/stores/service_configuration_cache.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

namespace {

Task<void> loadConnectionHistory() { return VpnConnectionHistory::instance().load(); }

Task<void> primeServicesCache() { return ActiveServicesCacheService::prime(); }

Task<void> clearConfigurations() { return ServiceConfigurationCache::clear(); }

// Drops the store's yes or no, since the slot takes a task without a result. The reason is a value
// parameter, so it lives in the coroutine for as long as the task does.
Task<void> forgetFor(std::string reason) {
  Task<bool> forgotten = VpnDesiredState::forget(std::move(reason));
  co_await forgotten;
}

// Not a coroutine: the reason is copied before the caller's text can go.
Task<void> forgetDesiredState(const std::string& reason) { return forgetFor(reason); }

Task<void> reconcileConfigurations(const std::string& owner, const ActiveServiceList& services,
                                   std::function<bool()> isCurrent) {
  return ServiceConfigurationCache::reconcile(owner, services, std::move(isCurrent));
}

}  // namespace

void installEngineStores() {
  auto& s = startupSeams();
  s.loadConnectionHistory.install(&loadConnectionHistory);
  s.primeActiveServicesCache.install(&primeServicesCache);
  ActiveServicesApi::servicesHooks().reconcileConfigurations = &reconcileConfigurations;
  auto& session = MyAPI::sessionSeams();
  session.clearServiceConfigurationCache = &clearConfigurations;
  session.forgetDesiredState = &forgetDesiredState;
}

}  // namespace quelvo

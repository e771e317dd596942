/*
 * Hands the service id to the active-services cache and completes only after the invalidation it
 * starts has finished.
 */
#include "features/protocol_ports/protocol_ports_cache.h"

#include "services/my_vpn/stores/active_services_cache.h"

namespace quelvo {

Task<void> dropProtocolPortsServiceCache(std::string serviceId) {
  auto dropping =
      ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation(std::move(serviceId));
  co_await dropping;
}

}  // namespace quelvo

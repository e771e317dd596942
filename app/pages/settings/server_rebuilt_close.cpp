/*
 * Finishes a rebuild in a fixed order: the start time is saved, the cache invalidated, and the
 * page closed after a pause.
 */
#include "pages/settings/server_rebuilt_close.h"

#include "foundation/scheduler.h"
#include "services/my_vpn/stores/active_services_cache.h"
#include "services/server_config_timer.h"
#include "utils/my_navigator.h"

namespace quelvo {

Task<void> closeAfterServerRebuilt(ServerOperationPage& page, Alive alive, std::string serviceId,
                                   std::chrono::milliseconds pause) {
  Task<void> saving = ServerConfigTimer::saveConfigStartTime(serviceId);
  co_await saving;
  Task<void> invalidating =
      ActiveServicesCacheService::invalidateAfterReinstallOrChangeLocation(serviceId);
  co_await invalidating;
  co_await sleep(pause);
  // The page is a plain reference and is touched only here, so the earlier steps complete even
  // when it has gone.
  if (alive) MyNavigator::pop(page.operationContext(), true);
}

}  // namespace quelvo

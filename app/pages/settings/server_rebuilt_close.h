#pragma once
// The end of a reinstall or an address change that the server took: the settings page closes
// with true once the service's new configuration is on its way.
#include <chrono>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "pages/settings/server_operation_seams.h"

namespace quelvo {

// Saves the config start time, refreshes the service list, and after `pause` closes `page` with
// true while it is still alive.
Task<void> closeAfterServerRebuilt(ServerOperationPage& page, Alive alive, std::string serviceId,
                                   std::chrono::milliseconds pause);

}  // namespace quelvo

#pragma once
#include <string>

#include "foundation/task.h"

namespace quelvo {

// After the server took new ports: drops the service's cached configuration and asks for a fresh
// services list, so the next connect uses them.
Task<void> dropProtocolPortsServiceCache(std::string serviceId);

}  // namespace quelvo

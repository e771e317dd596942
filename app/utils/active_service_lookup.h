#pragma once
// Finding a service of a list by its id.
#include <string>

#include "models/active_service.h"

namespace quelvo {

// The first listed service with the id; null when none has it.
ActiveServicePtr serviceWithId(const ActiveServiceList& services, const std::string& id);

}  // namespace quelvo

#pragma once
// How the recurring page names a VPN a subscription pays for: by its place, with its number only
// where another VPN of the same subscription is in the same place, or where its place is unknown.
#include <cstdint>
#include <string>
#include <vector>

#include "models/active_service.h"

namespace quelvo {

// "Germany · Berlin", "Germany · Berlin #1486", or "VPN #1485" for a VPN not in the list.
std::string recurringServiceName(const std::vector<ActiveServicePtr>& services,
                                 const std::vector<int64_t>& siblings, int64_t serviceId,
                                 const std::string& language);

}  // namespace quelvo

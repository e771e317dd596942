#pragma once
// The line under a free-tariff offer: how many people share the free servers.
#include <optional>
#include <string>

#include "models/free_vpn_capabilities.h"

namespace quelvo {

// "free_offer_subtitle" with "clients" = the limits' client count (0 without limits).
std::string freeOfferSubtitle(const std::optional<FreeVpnLimits>& limits);

}  // namespace quelvo

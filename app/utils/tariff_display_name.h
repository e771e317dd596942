#pragma once
// Tariff names as the checkout shows them.
#include <string>
#include <string_view>

namespace quelvo {

// "SHARED" for the shared tariff named exactly "SHARED VPN" (blanks around it allowed); any other
// label unchanged.
std::string sharedTariffDisplayLabel(std::string_view label, bool isShared);

}  // namespace quelvo

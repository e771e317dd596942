// The free tariff's read routes of the backend: GET "/free-vpn/capabilities", "/free-vpn/config"
// and "/free-vpn/locations", each answering its data in the success envelope (a null config is
// a success without data: nothing saved).
#pragma once

#include <nlohmann/json.hpp>

namespace quelvo::fakes {

class FakeBackend;

struct FreeVpnFakeData {
  nlohmann::json capabilities;  // the capabilities object
  nlohmann::json config;        // the saved configuration; null: none saved
  nlohmann::json locations;     // the list under "locations"
};

// Capabilities of an offered tariff (limits, one domestic profile, an upsell with prices).
nlohmann::json freeVpnSampleCapabilities();
// Three cities: Germany · Frankfurt (101), Netherlands · Amsterdam (102), Finland (103).
nlohmann::json freeVpnSampleLocations();
FreeVpnFakeData freeVpnSampleData();

void installFreeVpnRoutes(FakeBackend& backend, const FreeVpnFakeData& data);

}  // namespace quelvo::fakes

// The free tariff's routes of the backend: GET "/free-vpn/capabilities", "/free-vpn/config"
// and "/free-vpn/locations", each answering its data in the success envelope (a null config is
// a success without data: nothing saved), plus any route a test answers itself. The backend's
// request log keeps every body; freeVpnBodies reads them back as JSON.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/http_exchange.h"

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

// Answers of single routes, keyed by method and action ("PUT config", "DELETE session"); they
// take the place of the read routes of the same key.
using FreeVpnAnswers = std::map<std::string, FakeResponse>;

void installFreeVpnRoutes(FakeBackend& backend, const FreeVpnFakeData& data,
                          const FreeVpnAnswers& answers = {});
// The JSON bodies the backend got for one method and action, in arrival order (null for none).
std::vector<nlohmann::json> freeVpnBodies(const FakeBackend& backend, std::string_view method,
                                          std::string_view action);

}  // namespace quelvo::fakes

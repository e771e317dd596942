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

#include "fakes/fake_kestrix.h"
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

// POST "/free-vpn/session" and "/free-vpn/refresh" answering a session whose profile the signer
// signs for the requested route and the device key of the body; DELETE "session" answers
// success. `patch` changes the payload's "free_policy" (merged) before signing.
struct FreeVpnSessionRoutes {
  FakeKestrixSigner signer;
  std::string sessionId = "0f1e2d3c-4b5a-4697-8877-665544332211";
  int64_t rateKbps = 10000;
  // The domestic policy the profile enforces, as the capabilities list it.
  nlohmann::json profile = {{"rules_version", "2026-12-01"},
                            {"country_code", "RU"},
                            {"domains", nlohmann::json::array({"gosuslugi.ru", "yandex.ru"})}};
  nlohmann::json patch = nlohmann::json::object();
  // The route a refresh signs (its body names none).
  nlohmann::json refreshCityIds = nlohmann::json::array({3, 7});
};
// The signed payload of a free session for a device and route.
nlohmann::json freeVpnSessionPayload(const FreeVpnSessionRoutes& routes, const std::string& keyId,
                                     const std::string& publicKey, const nlohmann::json& cityIds,
                                     const std::string& sessionId);
void routeFreeVpnSessions(FakeBackend& backend, FreeVpnSessionRoutes routes = {});

}  // namespace quelvo::fakes

// The free tariff's reads: the capabilities of an offered tariff and its three cities; no account
// has a saved free configuration, so home lists no free pseudo service.
#include "fakes/free_vpn_routes.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

}  // namespace

QUELVO_SIM_ROUTES(free_vpn) {
  sim.backend.on("GET", "/free-vpn/capabilities",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::success(quelvo::fakes::freeVpnSampleCapabilities());
                 }));
  sim.backend.on("GET", "/free-vpn/config",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::json(200, {{"status", "success"}, {"data", nullptr}});
                 }));
  sim.backend.on(
      "GET", "/free-vpn/locations",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
        return FakeResponse::success({{"locations", quelvo::fakes::freeVpnSampleLocations()}});
      }));
}

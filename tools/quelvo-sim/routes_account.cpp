// The signed-in account: its record, its services and the location catalogue.
#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

}  // namespace

QUELVO_SIM_ROUTES(account) {
  sim.backend.on("GET", "/account/info",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
                   // The count follows what the account holds now.
                   nlohmann::json info = account.info;
                   if (info.is_object() && account.services.is_array())
                     info["services_count"] = account.services.size();
                   return FakeResponse::success(info);
                 }));

  // Full and summary view alike: the seed's entries carry their whole configuration.
  sim.backend.on("GET", "/services/active",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
                   auto body = quelvo::fakes::successEnvelope(account.services);
                   body["summary_partial"] = false;
                   body["has_free_vpn"] = false;
                   return FakeResponse::json(200, body);
                 }));

  auto& world = sim.world;
  // The catalogue is public: the app also reads it while nobody is signed in.
  sim.backend.on("GET", "/packages/full-list", [&world](const FakeRequest& r) {
    const auto session = world.sessionForBearer(r);
    const auto account = session ? world.accountOf(*session) : std::nullopt;
    return FakeResponse::success(world.packagesFor(account ? &*account : nullptr));
  });
}

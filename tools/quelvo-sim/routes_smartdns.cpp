// Smart DNS binding: an account with a service gets the address it came from bound (the loopback
// of the simulator stands for a documentation address); one without a service is refused with the
// code inside "data", as the backend does.
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

constexpr const char* kSeenAddress = "198.51.100.23";

}  // namespace

QUELVO_SIM_ROUTES(smartdns) {
  sim.backend.on("POST", "/smartdns/bind",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
                   const bool subscribed = account.services.is_array() && !account.services.empty();
                   if (!subscribed) {
                     return FakeResponse::json(403,
                                               {{"status", "error"},
                                                {"message", "No active subscription"},
                                                {"data", {{"code", "smartdns_no_subscription"}}}});
                   }
                   return FakeResponse::success({{"ip", kSeenAddress}});
                 }));
}

// The signed-in account's suspended services, unpaid orders and gateway trial offer (its pending
// login approvals live with the device links).
#include "seed.h"
#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

}  // namespace

QUELVO_SIM_ROUTES(orders) {
  sim.backend.on("GET", "/services/suspended",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
                   return FakeResponse::success(account.suspended.is_array()
                                                    ? account.suspended
                                                    : quelvo::sim::seedSuspendedServices());
                 }));
  sim.backend.on("GET", "/orders/pending",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount&) {
                   return FakeResponse::success(quelvo::sim::seedPendingOrders());
                 }));
  sim.backend.on(
      "GET", "/subscriptions/recurring/trial",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
        return FakeResponse::success(quelvo::sim::seedGatewayTrialOffer(account.clientId));
      }));
}

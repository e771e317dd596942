// The signed-in account's suspended services, unpaid orders and gateway trial offer (its pending
// login approvals live with the device links). An unpaid order paid on a pay page leaves the list.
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
                   return FakeResponse::success(account.suspended);
                 }));
  // An order paid on a pay page leaves the list.
  sim.backend.on("GET", "/orders/pending",
                 sim.signedIn([world = &sim.world](const FakeRequest&, const SimSession&,
                                                   const SimAccount& account) {
                   nlohmann::json unpaid = nlohmann::json::array();
                   for (const auto& order : account.pendingOrders) {
                     if (!world->invoicePaid(order.value("invoice_id", "")))
                       unpaid.push_back(order);
                   }
                   return FakeResponse::success(unpaid);
                 }));
  sim.backend.on(
      "GET", "/subscriptions/recurring/trial",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
        return FakeResponse::success(quelvo::sim::seedGatewayTrialOffer(account.clientId));
      }));
}

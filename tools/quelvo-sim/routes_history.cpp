// The signed-in account's service history and the restore of a deleted service.
#include "seed.h"
#include "sim_history.h"
#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

}  // namespace

// Both handlers run behind signedIn, which hands them the account they answer for.
QUELVO_SIM_ROUTES(history) {
  sim.backend.on("GET", "/services/history",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
                   return FakeResponse::success(account.history);
                 }));
  // The handler keeps a pointer to the world, so the world must outlive the registered route. A
  // restore is looked up by the account's e-mail together with the id; a missing id is passed on
  // as an empty string. Whatever makes the world say no, the client gets the same 409.
  sim.backend.on("POST", "/services/{id}/restore",
                 sim.signedIn([world = &sim.world](const FakeRequest& r, const SimSession&,
                                                   const SimAccount& account) {
                   if (world->restoreHistoryItem(account.email, r.pathParam("id").value_or("")))
                     return FakeResponse::success();
                   return FakeResponse::refusal(409, "This VPN can no longer be restored.",
                                                "not_restorable");
                 }));
}

// The assistant's proposals: confirming one by token or by id answers ok with a title and a
// message (no redirect), so the inbox's confirmation notice shows its second sheet.
#include <string>

#include "sim_routes.h"

namespace {

quelvo::fakes::FakeResponse simProposalConfirmed(const std::string& what) {
  return quelvo::fakes::FakeResponse::json(
      200, {{"ok", true},
            {"title", "Change applied"},
            {"message", "The assistant's proposal " + what + " is confirmed."},
            {"redirect_url", nullptr}});
}

}  // namespace

QUELVO_SIM_ROUTES(proposals) {
  sim.backend.on(
      "POST", "/account/proposals/token/{token}/confirm",
      sim.signedIn([](const quelvo::fakes::FakeRequest&, const quelvo::sim::SimSession&,
                      const quelvo::sim::SimAccount&) { return simProposalConfirmed("by link"); }));
  sim.backend.on("POST", "/account/proposals/{id}/confirm",
                 sim.signedIn([](const quelvo::fakes::FakeRequest& r,
                                 const quelvo::sim::SimSession&, const quelvo::sim::SimAccount&) {
                   return simProposalConfirmed("#" + r.pathParam("id").value_or(""));
                 }));
}

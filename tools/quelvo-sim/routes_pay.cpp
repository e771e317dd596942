// The simulator's payment pages: "/pay/<invoice>" on the HTTPS pay base settles the invoice, and
// "/sim/pay/<invoice>" on the plain site base does the same for tests and for a browser that
// refuses the self-signed certificate.
#include <string>

#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;

FakeResponse routesPayPage(quelvo::sim::SimWorld& world, const FakeRequest& request) {
  const std::string invoice = request.pathParam("invoice").value_or("");
  if (!world.payInvoice(invoice)) {
    return FakeResponse::text(404, "<!doctype html><title>Not found</title><p>No such invoice.</p>",
                              "text/html");
  }
  // The id is letters, digits and "-" only: safe to show as it is.
  return FakeResponse::text(200,
                            "<!doctype html><title>Paid</title><p>Invoice " + invoice +
                                " paid (simulated). You can return to QuelvoVPN.</p>",
                            "text/html");
}

}  // namespace

QUELVO_SIM_ROUTES(pay) {
  auto* world = &sim.world;
  const auto page = [world](const FakeRequest& request) { return routesPayPage(*world, request); };
  sim.pay.onSite("GET", "/pay/{invoice}", page);
  sim.backend.onSite("GET", "/sim/pay/{invoice}", page);
}

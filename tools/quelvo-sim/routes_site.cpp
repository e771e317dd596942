// Health probes of the API bases and the web site's manifest (the site base probe).
#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;

}  // namespace

QUELVO_SIM_ROUTES(site) {
  sim.backend.on("GET", "/health", FakeResponse::success({{"service", "quelvo-sim"}}));
  sim.backend.onSite("GET", "/site.webmanifest",
                     FakeResponse::json(200, {{"name", "QuelvoVPN"},
                                              {"short_name", "QuelvoVPN"},
                                              {"start_url", "/"},
                                              {"display", "standalone"}}));
}

// Every file of the simulator that serves endpoints registers its routes here, so that a new
// endpoint is a new file: QUELVO_SIM_ROUTES(area) { sim.backend.on(...); }
#pragma once

#include <functional>
#include <string>

#include "fakes/fake_backend.h"
#include "fakes/fake_daemon.h"
#include "fakes/fake_kestrix.h"
#include "sim_world.h"

namespace quelvo::sim {

struct SimContext {
  fakes::FakeBackend& backend;
  fakes::FakeDaemon& daemon;
  SimWorld& world;
  // The HTTPS base of the pay pages (shared with the latency probes), started before the routes.
  fakes::FakeBackend& pay;

  // "https://127.0.0.1:PORT/pay/<invoice>".
  std::string payUrl(const std::string& invoice) const;

  // A handler that runs only for a live session; anything else gets the backend's 401.
  using SessionHandler = std::function<fakes::FakeResponse(const fakes::FakeRequest&,
                                                           const SimSession&, const SimAccount&)>;
  fakes::FakeHandler signedIn(SessionHandler handler) const;
};

using SimInstaller = void (*)(SimContext&);
bool registerSimRoutes(const char* area, SimInstaller installer);
void installSimRoutes(SimContext& sim);

fakes::FakeResponse unauthorized();
// The answer to a call the simulator has no route for: a 404, named on standard error so that
// every path the clients call gets an answer here.
fakes::FakeResponse unanswered(const fakes::FakeRequest& request);

// The key the simulator signs premium profiles with (the client trusts it through main.cpp's
// environment).
fakes::FakeKestrixSigner simKestrixSigner();

}  // namespace quelvo::sim

#define QUELVO_SIM_ROUTES(area)                                         \
  static void quelvoSimRoutes_##area(::quelvo::sim::SimContext& sim);   \
  [[maybe_unused]] static const bool quelvoSimRoutesRegistered_##area = \
      ::quelvo::sim::registerSimRoutes(#area, &quelvoSimRoutes_##area); \
  static void quelvoSimRoutes_##area(::quelvo::sim::SimContext& sim)

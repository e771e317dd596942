/*
 * Collects route installers by area, runs them on one SimContext, and holds the refusals for calls
 * without a live session (401) or without a route (404). Registrations have to be complete before
 * installSimRoutes, which walks the map once, in order of area name.
 */
#include "sim_routes.h"

#include <fmt/format.h>

#include <cstdio>
#include <map>

namespace quelvo::sim {
namespace {

// Built on first use, because the registrations run during static initialisation, whose order
// between source files is not fixed.
std::map<std::string, SimInstaller>& installers() {
  static std::map<std::string, SimInstaller> all;
  return all;
}

}  // namespace

bool registerSimRoutes(const char* area, SimInstaller installer) {
  installers()[area] = installer;
  return true;
}

void installSimRoutes(SimContext& sim) {
  for (const auto& [area, install] : installers()) install(sim);
}

fakes::FakeResponse unauthorized() {
  return fakes::FakeResponse::refusal(401, "Unauthorized: invalid or expired token",
                                      "token_invalid");
}

fakes::FakeResponse unanswered(const fakes::FakeRequest& request) {
  fmt::print(stderr, "quelvo-sim: no route for {} {}\n", request.method, request.fullPath);
  std::fflush(stderr);
  return fakes::FakeResponse::refusal(
      404, fmt::format("no route for {} {}", request.method, request.fullPath), "not_found");
}

std::string SimContext::payUrl(const std::string& invoice) const {
  return pay.origin() + "/pay/" + invoice;
}

fakes::FakeHandler SimContext::signedIn(SessionHandler handler) const {
  // The world is captured by reference and must outlive the handler; a session whose account is
  // gone is refused too.
  return [&world = world, handler = std::move(handler)](const fakes::FakeRequest& r) {
    const auto session = world.sessionForBearer(r);
    if (!session) return unauthorized();
    const auto account = world.accountOf(*session);
    if (!account) return unauthorized();
    return handler(r, *session, *account);
  };
}

}  // namespace quelvo::sim

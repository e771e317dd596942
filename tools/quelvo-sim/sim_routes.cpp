#include "sim_routes.h"

#include <map>

namespace quelvo::sim {
namespace {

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

std::string SimContext::payUrl(const std::string& invoice) const {
  return pay.origin() + "/pay/" + invoice;
}

fakes::FakeHandler SimContext::signedIn(SessionHandler handler) const {
  return [&world = world, handler = std::move(handler)](const fakes::FakeRequest& r) {
    const auto session = world.sessionForBearer(r);
    if (!session) return unauthorized();
    const auto account = world.accountOf(*session);
    if (!account) return unauthorized();
    return handler(r, *session, *account);
  };
}

}  // namespace quelvo::sim

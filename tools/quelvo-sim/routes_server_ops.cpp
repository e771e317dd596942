// The heavier server operations of a service's settings page: the reinstall of one of the
// account's servers, and the removal of an imported external server from the account.
#include <nlohmann/json.hpp>
#include <string>

#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Gives a pointer into the account's own list, or null. Searching only this account means that
// another account's id looks the same as an unknown one.
const json* routesServerOpsServiceOf(const SimAccount& account, const std::string& id) {
  if (!account.services.is_array()) return nullptr;
  for (const auto& s : account.services) {
    if (s.is_object() && s.value("id", "") == id) return &s;
  }
  return nullptr;
}

// One marker is enough, in whichever field it stands; a missing field reads as empty and does not
// count. Reinstall refuses what this accepts, while the removal route demands it.
bool isExternal(const json& service) {
  return service.value("vpn_tier", "") == "external" ||
         service.value("service_tier", "") == "external" ||
         service.value("access", "") == "external" ||
         service.value("billing_mode", "") == "external_justhost";
}

}  // namespace

QUELVO_SIM_ROUTES(server_ops) {
  auto* world = &sim.world;
  sim.backend.on(
      "POST", "/services/reinstall",
      sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        // With exceptions off, malformed JSON gives a discarded value that is not an object. The
        // id then becomes null and the request ends in the 404 below instead of a throw.
        const json body = json::parse(r.body, nullptr, false);
        const json id = body.is_object() ? body.value("service_id", json()) : json();
        // Only a string id is looked up: a body with the number 1485 gets the 404. The type check
        // must come first, because get<std::string>() throws on other types.
        const json* service =
            id.is_string() ? routesServerOpsServiceOf(account, id.get<std::string>()) : nullptr;
        if (service == nullptr) return FakeResponse::refusal(404, "Service not found", "not_found");
        if (service->value("vpn_tier", "") == "shared" || isExternal(*service)) {
          return FakeResponse::refusal(409, "This VPN cannot be reinstalled.", "not_reinstallable");
        }
        // The id is known to be a string of this account here, so it can be echoed as it came.
        return FakeResponse::success({{"service_id", id}});
      }));
  sim.backend.on(
      "DELETE", "/external-servers/{id}",
      sim.signedIn([world](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        const std::string id = r.pathParam("id").value_or("");
        const json* service = routesServerOpsServiceOf(account, id);
        // A server that exists but is not external gets the same 404 as an unknown id, so this
        // route cannot remove the account's other services.
        if (service == nullptr || !isExternal(*service)) {
          return FakeResponse::refusal(404, "External server not found", "not_found");
        }
        world->removeService(account.email, id);
        return FakeResponse::success();
      }));
}

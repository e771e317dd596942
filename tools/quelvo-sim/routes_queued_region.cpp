// The move of a service still being set up to its sibling region whose server is ready: the
// service takes the ready server's configuration and leaves its queue; a service without a ready
// sibling is refused with 409.
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

}  // namespace

QUELVO_SIM_ROUTES(queued_region) {
  auto* world = &sim.world;
  sim.backend.on(
      "POST", "/v1/services/{id}/switch-queued-region",
      sim.signedIn([world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string id = r.pathParam("id").value_or("");
        json ready;
        json moved;
        if (a.services.is_array()) {
          for (const json& s : a.services) {
            if (!s.is_object()) continue;
            if (ready.is_null() && s.contains("protocols") && s["protocols"].is_array() &&
                !s["protocols"].empty())
              ready = s;
            if (s.value("id", "") == id) moved = s;
          }
        }
        if (moved.is_null()) return FakeResponse::refusal(404, "Service not found", "not_found");
        const json* p = moved.contains("provisioning") ? &moved["provisioning"] : nullptr;
        if (p == nullptr || !p->is_object() || !p->value("sibling_ready_available", false) ||
            ready.is_null()) {
          return FakeResponse::refusal(409, "No ready server in the sibling region.",
                                       "sibling_not_ready");
        }
        const std::string region = p->value("sibling_region", "");
        for (const char* key :
             {"config_base64", "protocols", "protocol_id", "selected_protocol_id"})
          if (ready.contains(key)) moved[key] = ready[key];
        moved.erase("provisioning");
        if (!region.empty()) moved["location"] = region;
        world->removeService(a.email, id);
        world->addService(a.email, moved);
        return FakeResponse::success();
      }));
}

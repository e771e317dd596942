// Telemetry delivery: POST "/events" takes a batch (or a single event) and acknowledges every
// well-formed event. Account batches carry the session's bearer token; anonymous ones none.
#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;

}  // namespace

QUELVO_SIM_ROUTES(telemetry) {
  auto& world = sim.world;
  sim.backend.on("POST", "/events", [&world](const FakeRequest& r) {
    if (r.bearer() && !world.sessionForBearer(r)) return quelvo::sim::unauthorized();
    const nlohmann::json body = r.json();
    if (!body.is_object() || !body.contains("events") || !body["events"].is_array()) {
      return FakeResponse::refusal(422, "events must be a list", "invalid_events");
    }
    nlohmann::json acknowledged = nlohmann::json::array();
    nlohmann::json dropped = nlohmann::json::array();
    for (const auto& e : body["events"]) {
      if (!e.is_object() || !e.contains("event_id") || !e["event_id"].is_string()) continue;
      const bool named =
          e.contains("name") && e["name"].is_string() && !e["name"].get<std::string>().empty();
      (named ? acknowledged : dropped).push_back(e["event_id"]);
    }
    return FakeResponse::success({{"acknowledged_event_ids", acknowledged},
                                  {"dropped_event_ids", dropped},
                                  {"accepted", acknowledged.size()},
                                  {"dropped", dropped.size()}});
  });
}

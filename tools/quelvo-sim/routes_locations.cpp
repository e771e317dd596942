// Moving a seeded service: the locations it may move to (the whole catalogue) and the move. Japan
// is closed from Russia: a move there is refused with an alternative until it is accepted.
#include <string>

#include "seed.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Compared with the request's group_id exactly, so the case matters.
constexpr const char* kClosedGroup = "jp";

// An id may be seeded as a string or as an integer, while the path carries text: 1486 and "1486"
// both match the path's "1486". find() gives end() for an entry that is not an object, so such an
// entry is skipped like one without an id.
bool routesLocationsOwnsService(const SimAccount& account, const std::string& id) {
  if (!account.services.is_array()) return false;
  for (const auto& s : account.services) {
    const auto it = s.find("id");
    if (it == s.end()) continue;
    if ((it->is_string() && it->get<std::string>() == id) ||
        (it->is_number_integer() && std::to_string(it->get<int64_t>()) == id))
      return true;
  }
  return false;
}

// Shared by both routes, so an id the account does not own reads the same whichever is called.
FakeResponse unknownService() {
  return FakeResponse::refusal(404, "Service not found", "service_not_found");
}

}  // namespace

QUELVO_SIM_ROUTES(locations) {
  // The handler below keeps a reference to the simulator's own world, which therefore has to
  // outlive the routes.
  auto& world = sim.world;
  sim.backend.on(
      "GET", "/services/{id}/available-locations",
      sim.signedIn([&world](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        if (!routesLocationsOwnsService(account, r.pathParam("id").value_or("")))
          return unknownService();
        return FakeResponse::success(world.packagesFor(&account));
      }));

  sim.backend.on(
      "POST", "/services/{id}/change-location",
      sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        if (!routesLocationsOwnsService(account, r.pathParam("id").value_or("")))
          return unknownService();
        const json body = r.json();
        // A body that is not an object counts as one without a group and ends in the 400 below.
        const auto group = body.is_object() ? body.value("group_id", std::string()) : std::string();
        if (group.empty()) return FakeResponse::refusal(400, "group_id is required");
        const bool accepted = body.is_object() && body.value("accept_closed", false);
        // "jp" alone gets the 409; the same request with "accept_closed" true passes on to the
        // success. For other groups the flag changes nothing.
        if (group == kClosedGroup && !accepted) {
          json answer = {{"status", "error"},
                         {"error_code", "location_not_open_from_russia"},
                         {"message", "This location is not reachable from Russia"},
                         {"alternatives",
                          json::array({{{"group_id", "nl"},
                                        {"package_id", "nl-1"},
                                        {"city_id", "amsterdam"},
                                        {"flag", "nl"},
                                        {"names", quelvo::sim::placeNames("Netherlands")},
                                        {"city_names", quelvo::sim::placeNames("Amsterdam")}}})}};
          return FakeResponse::json(409, answer);
        }
        // The move is only acknowledged: the account's services are left as they were.
        return FakeResponse::success();
      }));
}

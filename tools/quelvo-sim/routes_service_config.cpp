// The services list as the desktop asks for it (summaries without artefacts) and the full
// configuration of one service. The command-line client's bare "/services/active" stays full.
#include <glib.h>

#include "sim_routes.h"

namespace {

using nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Both the summaries and the full configuration carry this one constant, so the version stays the
// same whatever changes in a service.
constexpr const char* kSeedConfigurationVersion = "seed-1";

// Takes the service by value: the version is added to a copy, and the account's stored service
// stays as it was.
json configured(json service) {
  service["configuration_version"] = kSeedConfigurationVersion;
  return service;
}

// Identity, place and protocol names; the protocols announce their artefact kinds only.
json summary(const json& service) {
  // All trimming below works on this copy. Erasing a key that is absent does nothing, so services
  // without these fields pass through as well.
  json out = configured(service);
  out["configuration_summary"] = true;
  out.erase("config_base64");
  out.erase("qr_base64");
  // A service without "protocols" gets the key with a null value here, and looping over null runs
  // zero times.
  for (auto& protocol : out["protocols"]) {
    json kinds = json::array();
    // A named copy, because items() only refers to the object it walks and must not be given a
    // temporary. The kinds come out in key order: artefacts stored under "b" and "a" give ["a",
    // "b"].
    const json artefacts = protocol.value("artefacts", json::object());
    for (const auto& [kind, value] : artefacts.items()) kinds.push_back(kind);
    protocol["artefact_kinds"] = kinds;
    protocol.erase("artefacts");
  }
  return out;
}

// Compares JSON values, so the type counts: an id stored as a number does not match the path text,
// and a missing id reads as null and matches nothing.
const json* findService(const SimAccount& account, const std::string& id) {
  for (const auto& service : account.services) {
    if (service.value("id", json()) == id) return &service;
  }
  return nullptr;
}

// The protocol may be asked for by its id or by its name, in the exact spelling. A service without
// protocols offers none.
bool offers(const json& service, const std::string& protocol) {
  for (const auto& p : service.value("protocols", json::array())) {
    if (p.value("id", json()) == protocol || p.value("name", json()) == protocol) return true;
  }
  return false;
}

}  // namespace

QUELVO_SIM_ROUTES(service_config) {
  sim.backend.on("GET", "/services/active?view=summary",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& account) {
                   // Each read is logged: tests see that the app refreshed its services.
                   g_printerr("quelvo-sim: services read\n");
                   json list = json::array();
                   for (const auto& service : account.services) list.push_back(summary(service));
                   auto body = quelvo::fakes::successEnvelope(list);
                   body["summary_partial"] = false;
                   body["has_free_vpn"] = false;
                   return FakeResponse::json(200, body);
                 }));

  sim.backend.on(
      "GET", "/services/{id}/configuration",
      sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        const json* service = findService(account, r.pathParam("id").value_or(""));
        if (!service) return FakeResponse::refusal(404, "Service not found", "service_not_found");
        const auto protocol = r.param("protocol");
        // The protocol only decides between refusal and answer: leaving it out is a 404 too, and
        // the reply below holds the whole service with all its protocols.
        if (!protocol || !offers(*service, *protocol)) {
          return FakeResponse::refusal(404, "Protocol not available", "protocol_not_found");
        }
        return FakeResponse::success(configured(*service));
      }));
}

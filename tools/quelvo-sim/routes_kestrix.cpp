// The premium protocol's service endpoints: enrolment (envelopes signed with the simulator's own
// key, which its environment makes the client trust), the features grant and the node revision.
#include "fakes/fake_kestrix.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

// Compares ids as text: value() falls back to "" when the field is absent but throws when it holds
// another type, so a service that reaches these routes needs a string id. Entries that are not
// objects are passed over, and an account whose services are not an array owns nothing.
bool ownsService(const SimAccount& account, const std::string& id) {
  if (!account.services.is_array()) return false;
  for (const auto& service : account.services) {
    if (service.is_object() && service.value("id", "") == id) return true;
  }
  return false;
}

}  // namespace

// Its public key and domain line are the ones main.cpp hands the client.
quelvo::fakes::FakeKestrixSigner quelvo::sim::simKestrixSigner() {
  quelvo::fakes::FakeKestrixSigner signer;
  signer.keyId = "quelvo-sim-kestrix1";
  // The line break at the end is part of the value and has to match on both sides.
  signer.domainLine = "QUELVO-SIM-KESTRIX-LINE\n";
  signer.seed = "quelvo-sim-kestrix-signing-seed!";
  return signer;
}

QUELVO_SIM_ROUTES(kestrix) {
  quelvo::fakes::FakeKestrixRoutes routes;
  // Set before the enrolment routes are installed, so that they are handed this key and not a
  // default one.
  routes.signer = quelvo::sim::simKestrixSigner();
  quelvo::fakes::routeFakeKestrixEnrolment(sim.backend, routes);
  sim.backend.on(
      "GET", "/services/{id}/kestrix/features",
      sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        const std::string id = r.pathParam("id").value_or("");
        // Another account's service and one that does not exist get the same 404.
        if (!ownsService(account, id)) return FakeResponse::refusal(404, "Service not found");
        // The grant is the same for each service the account owns, with an expiry far enough ahead
        // not to lapse during a run.
        return FakeResponse::success(
            {{"features", json::array({"extra_port"})}, {"expires_at", "2099-01-01T00:00:00Z"}});
      }));
  sim.backend.on(
      "GET", "/services/{id}/kestrix/revision",
      sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& account) {
        const std::string id = r.pathParam("id").value_or("");
        if (!ownsService(account, id)) return FakeResponse::refusal(404, "Service not found");
        // The node's name follows the id: service "12" is on "node-12-1". The host is a constant
        // from a range reserved for documentation.
        return FakeResponse::success(
            {{"scope", "node"}, {"node", "node-" + id + "-1"}, {"host", "203.0.113.7"}});
      }));
  // The daemon runs premium tunnels too.
  sim.daemon.setProtocols({{"quelvo", "QuelvoVPN"},
                           {"wireguard", "WireGuard"},
                           {"vless", "VLESS"},
                           {"vless-xhttp", "VLESS 2.0"},
                           {"xray", "Xray"},
                           {"shadowsocks", "Shadowsocks"},
                           {"hysteria", "Hysteria 2"},
                           {"openvpn", "OpenVPN"},
                           {"quelvo-kestrix", "QuelvoVPN KESTRIX", true}});
}

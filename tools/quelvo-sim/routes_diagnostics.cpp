// The connection diagnostics: the connect-attempt reports and the public trace the connection
// checks read (the client's check endpoints point here). While the simulated tunnel is up the
// trace answers with the connected service's address, else with a documentation address.
#include <string>

#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;

constexpr const char* kSimTraceDirectAddress = "198.51.100.23";

std::string simTunnelAddress(const quelvo::sim::SimContext& sim) {
  const nlohmann::json status = sim.daemon.status();
  if (status.value("state", "") != "connected") return kSimTraceDirectAddress;
  const std::string service = status.value("service", "");
  for (const auto& account : sim.world.accounts()) {
    if (!account.services.is_array()) continue;
    for (const auto& s : account.services) {
      if (!s.is_object() || s.value("id", nlohmann::json()).dump() == "null") continue;
      const auto& id = s["id"];
      const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
      if (text == service && s.contains("ipv4") && s["ipv4"].is_string())
        return s["ipv4"].get<std::string>();
    }
  }
  return kSimTraceDirectAddress;
}

}  // namespace

QUELVO_SIM_ROUTES(diagnostics) {
  sim.backend.on("POST", "/vpn/diagnostics",
                 sim.signedIn([](const FakeRequest&, const quelvo::sim::SimSession&,
                                 const quelvo::sim::SimAccount&) {
                   return FakeResponse::success({{"received", true}});
                 }));
  quelvo::sim::SimContext* context = &sim;
  sim.backend.onSite("GET", "/cdn-cgi/trace", [context](const FakeRequest&) {
    const std::string address = simTunnelAddress(*context);
    return FakeResponse::text(
        200, "fl=1\nh=quelvo-sim\nip=" + address +
                 "\nloc=" + (address == kSimTraceDirectAddress ? "RU" : "DE") + "\ntls=TLSv1.3\n");
  });
}

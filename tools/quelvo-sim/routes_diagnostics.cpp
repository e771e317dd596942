// The connection diagnostics: the connect-attempt reports and the public trace the connection
// checks read (the client's check endpoints point here). While the simulated tunnel is up the
// trace answers with the connected service's address and country, else with a documentation
// address in the account's own country.
#include <glib.h>

#include <string>

#include "sim_routes.h"

namespace {

using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;

constexpr const char* kSimTraceDirectAddress = "198.51.100.23";

struct SimTraceExit {
  std::string address = kSimTraceDirectAddress;
  std::string country;  // two letters, upper case
};

// Where the traffic leaves: the connected service's server and country, else the signed-in
// account's own network (the Netherlands when the daemon names no account).
SimTraceExit simTraceExit(const quelvo::sim::SimContext& sim) {
  const nlohmann::json status = sim.daemon.status();
  SimTraceExit out;
  out.country = "NL";
  if (const auto account = sim.world.account(status.value("email", ""))) {
    const std::string home = account->info.value("network_country", "");
    if (home.size() == 2) out.country = home;
  }
  if (status.value("state", "") != "connected") return out;
  const std::string service = status.value("service", "");
  for (const auto& account : sim.world.accounts()) {
    if (!account.services.is_array()) continue;
    for (const auto& s : account.services) {
      if (!s.is_object() || s.value("id", nlohmann::json()).dump() == "null") continue;
      const auto& id = s["id"];
      const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
      if (text != service || !s.contains("ipv4") || !s["ipv4"].is_string()) continue;
      out.address = s["ipv4"].get<std::string>();
      std::string flag = s.value("flag", "");
      for (char& c : flag) c = static_cast<char>(g_ascii_toupper(c));
      if (flag.size() == 2) out.country = flag;
      return out;
    }
  }
  return out;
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
    const SimTraceExit exit = simTraceExit(*context);
    return FakeResponse::text(200, "fl=1\nh=quelvo-sim\nip=" + exit.address +
                                       "\nloc=" + exit.country + "\ntls=TLSv1.3\n");
  });
}

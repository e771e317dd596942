// A service's IP family. Every server offers IPv6 but needs IPv4; Frankfurt ("1486") starts with
// IPv6 on. A change is applied over the next two reads, as a server would take a while.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

constexpr const char* kIpv6Service = "1486";

// ipv4 and ipv6 are the settled state, the pending pair is what the last PUT asked for. The
// pending pair counts only while applyingReads is above zero.
struct Family {
  bool ipv4 = true;
  bool ipv6 = false;
  bool pendingIpv4 = true;
  bool pendingIpv6 = false;
  int applyingReads = 0;
};

struct FamilyState {
  std::mutex mu;
  std::map<std::string, Family> services;  // by e-mail + "/" + service id
};

bool owns(const SimAccount& account, const std::string& id) {
  if (!account.services.is_array()) return false;
  for (const auto& s : account.services) {
    if (s.value("id", "") == id) return true;
  }
  return false;
}

// While a change is applying, the enabled flags already show the requested families, but
// ipv6_active stays on the settled one. Turning IPv6 on thus reads enabled true, active false
// until the change lands.
json data(const Family& f) {
  return {{"ipv4_enabled", f.applyingReads > 0 ? f.pendingIpv4 : f.ipv4},
          {"ipv6_enabled", f.applyingReads > 0 ? f.pendingIpv6 : f.ipv6},
          {"ipv6_available", true},
          {"ipv4_disable_available", false},
          {"ipv6_active", f.ipv6},
          {"ip_family_applying", f.applyingReads > 0}};
}

}  // namespace

QUELVO_SIM_ROUTES(ip_family) {
  auto st = std::make_shared<FamilyState>();
  // The entry of an owned service, created on first use.
  const auto entry = [st](const SimAccount& a, const std::string& id) -> Family& {
    const std::string key = a.email + "/" + id;
    auto it = st->services.find(key);
    if (it == st->services.end()) {
      Family f;
      f.ipv6 = f.pendingIpv6 = id == kIpv6Service;
      it = st->services.emplace(key, f).first;
    }
    return it->second;
  };
  sim.backend.on("GET", "/services/{id}/ip-family",
                 sim.signedIn([st, entry, world = &sim.world](
                                  const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   const std::string id = r.pathParam("id").value_or("");
                   // Checked before entry(), so an id the account doesn't own never creates a
                   // record.
                   if (!owns(a, id))
                     return FakeResponse::refusal(404, "Service not found", "not_found");
                   std::lock_guard lock(st->mu);
                   Family& f = entry(a, id);
                   json answer = data(f);
                   // After a redeploy the server is still taking its new configuration.
                   if (world->takeIpFamilyApplyingRead(a.email + "/" + id))
                     answer["ip_family_applying"] = true;
                   // Counted down after the answer is built: following a PUT, two reads still
                   // report applying (2 to 1, then 1 to 0), and the third shows the new families
                   // as settled.
                   if (f.applyingReads > 0 && --f.applyingReads == 0) {
                     f.ipv4 = f.pendingIpv4;
                     f.ipv6 = f.pendingIpv6;
                   }
                   return FakeResponse::success(answer);
                 }));
  sim.backend.on(
      "PUT", "/services/{id}/ip-family",
      sim.signedIn([st, entry](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string id = r.pathParam("id").value_or("");
        if (!owns(a, id)) return FakeResponse::refusal(404, "Service not found", "not_found");
        // With exceptions off, malformed JSON gives a discarded value, which fails is_object() and
        // ends in the 400 below.
        const json body = json::parse(r.body, nullptr, false);
        if (!body.is_object() || !body.contains("ipv4_enabled") ||
            !body["ipv4_enabled"].is_boolean() || !body.contains("ipv6_enabled") ||
            !body["ipv6_enabled"].is_boolean()) {
          return FakeResponse::refusal(400, "Both families are required", "invalid_request");
        }
        const bool v4 = body["ipv4_enabled"].get<bool>();
        const bool v6 = body["ipv6_enabled"].get<bool>();
        // Must come before the IPv4 check, or switching both off would be answered with
        // ipv4_disable_unsupported.
        if (!v4 && !v6) {
          return FakeResponse::refusal(409, "Keep one family", "at_least_one_family_required");
        }
        if (!v4) {
          return FakeResponse::refusal(409, "IPv4 is required", "ipv4_disable_unsupported");
        }
        std::lock_guard lock(st->mu);
        Family& f = entry(a, id);
        f.pendingIpv4 = v4;
        f.pendingIpv6 = v6;
        // A PUT during a running change replaces the pending pair and starts the two reads again;
        // the settled families stay untouched until then.
        f.applyingReads = 2;
        return FakeResponse::success(data(f));
      }));
}

// A new IP address for one of the account's own servers: a second change within an hour is
// refused with 429 "change_ip_too_soon" and the seconds left; shared, guest, company and external
// services cannot change theirs. Also the share load of a service ("/load").
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "seed.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;
using Clock = std::chrono::steady_clock;

// Compared directly with steady-clock time, so setting the system clock does not shorten or
// lengthen it. Unlike kChangeIpTakes, it does not go through simOperationTime.
constexpr auto kChangeIpCooldown = std::chrono::hours(1);
// How long the server takes to move to its new address: within the minute the clients state.
constexpr auto kChangeIpTakes = std::chrono::seconds(50);

// One instance serves the whole route. Both the check and the update of `changed` must happen
// under `mu`.
struct ChangeIpState {
  std::mutex mu;
  // Holds the time of the last accepted change. Entries are never erased: one older than the
  // cooldown no longer refuses anything and is overwritten by the next change.
  std::map<std::string, Clock::time_point> changed;  // by e-mail + "/" + service id
};

// The result points into account.services, so it is only good while that list is neither changed
// nor destroyed. Null means no match or a list that is not an array; callers turn it into a 404.
const json* routesServerChangeIpServiceOf(const SimAccount& account, const std::string& id) {
  if (!account.services.is_array()) return nullptr;
  for (const json& s : account.services) {
    if (s.is_object() && s.value("id", "") == id) return &s;
  }
  return nullptr;
}

// Missing fields count in favour of the change: no access reads as "owner", and the others read as
// empty, which matches none of the excluded values.
bool changeable(const json& s) {
  return s.value("access", "owner") == "owner" && s.value("vpn_tier", "") != "shared" &&
         s.value("service_tier", "") != "free" &&
         s.value("billing_mode", "") != "external_justhost";
}

// Stands in when a service has no usable share_load. The hourly values are a fixed pattern between
// 20 and 63: hour 6 gives 20 + 42 = 62, hour 7 gives 20 + 49 % 45 = 24.
json defaultLoad() {
  json hourly = json::array();
  for (int h = 0; h < 24; ++h) hourly.push_back(20 + (h * 7) % 45);
  return {{"guests", 3},        {"guests_today", 2}, {"measured", true}, {"now_pct", 34},
          {"peak_24h_pct", 71}, {"fresh", true},     {"hourly", hourly}};
}

}  // namespace

QUELVO_SIM_ROUTES(server_change_ip) {
  // The handler captures this pointer by value, so the cooldown table lives on after this function
  // returns.
  auto st = std::make_shared<ChangeIpState>();
  auto* world = &sim.world;
  sim.backend.on(
      "POST", "/services/{id}/change-ip",
      sim.signedIn([st, world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string id = r.pathParam("id").value_or("");
        const json* service = routesServerChangeIpServiceOf(a, id);
        if (!service) return FakeResponse::refusal(404, "Service not found", "service_not_found");
        // Refusals above the lock leave the table alone, so a service that may not change never
        // starts a cooldown.
        if (!changeable(*service)) {
          return FakeResponse::refusal(409, "This VPN cannot change its IP address.",
                                       "change_ip_not_allowed");
        }
        // Held from the lookup until the operation has started. Otherwise two requests at once
        // could both find no recent change and both start one.
        std::lock_guard lock(st->mu);
        const std::string key = a.email + "/" + id;
        const auto now = Clock::now();
        if (const auto it = st->changed.find(key); it != st->changed.end()) {
          const auto since = now - it->second;
          if (since < kChangeIpCooldown) {
            // The cast drops the fraction, and the 1 makes up for it: 600.4 s after a change
            // 2999.6 s are left, cut to 2999 and reported as 3000. The result is never 0, so a
            // client is not told to retry at once.
            const auto left =
                std::chrono::duration_cast<std::chrono::seconds>(kChangeIpCooldown - since)
                    .count() +
                1;
            return FakeResponse::json(429, {{"status", "error"},
                                            {"message", "The IP address was changed recently."},
                                            {"error_code", "change_ip_too_soon"},
                                            {"retry_after_seconds", left}})
                .retryAfter(static_cast<int>(left));
          }
        }
        // Reached by accepted changes only, so a refused attempt does not extend the wait.
        st->changed[key] = now;
        // The service runs the change, then answers from its new address.
        world->startOperation(
            a.email, id,
            {.kind = "change_ip",
             .runFor = quelvo::sim::simOperationTime(kChangeIpTakes),
             .result = quelvo::sim::seedMovedTo(*service, world->newServerAddress()),
             .historyEvent = "ip_changed"});
        // The answer does not wait for the move and carries only the id; the new address goes into
        // the operation's result.
        return FakeResponse::success({{"service_id", id}});
      }));
  sim.backend.on("GET", "/services/{id}/load",
                 sim.signedIn([](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   const json* service =
                       routesServerChangeIpServiceOf(a, r.pathParam("id").value_or(""));
                   if (!service)
                     return FakeResponse::refusal(404, "Service not found", "service_not_found");
                   // A missing share_load gives the default here. One that is present but not an
                   // object, such as null, is replaced on the next line, so clients get an object
                   // either way.
                   const json load = service->value("share_load", defaultLoad());
                   return FakeResponse::success(load.is_object() ? load : defaultLoad());
                 }));
}

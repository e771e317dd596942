// Restarting a service's server: a restart runs `kSimRestartTakes` of wall time with a rising
// elapsed_seconds and a phase, then reads "done". A new start within 60 s of the last one is
// refused with 429 and the seconds left; a start while one runs is the 409 "in progress".
// Services of other people (guests, company) and external servers cannot be restarted.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;
using Clock = std::chrono::steady_clock;

// The unscaled length. The start handler and statusOf both pass it through simOperationTime, and
// they must keep doing so to agree on when a restart ends.
constexpr auto kUsualRunFor = quelvo::sim::kSimRestartTakes;
// Counted from the start of the last restart, not from its end, and not passed through
// simOperationTime.
constexpr auto kCooldown = std::chrono::seconds(60);

// An empty startedAt means that no restart was accepted yet, which statusOf reports as "idle".
struct ServerRestart {
  std::optional<Clock::time_point> startedAt;
};

struct RestartState {
  std::mutex mu;
  // Reading a status also creates an entry, since both handlers use operator[]. Entries are not
  // erased.
  std::map<std::string, ServerRestart> services;  // by e-mail + "/" + service id
};

// Accepts ids stored as text or as a number: a stored 1485 dumps to "1485" and so matches the path
// segment. Entries without an id are skipped. The pointer refers into the account's list.
const json* routesServerRestartServiceOf(const SimAccount& account, const std::string& id) {
  if (!account.services.is_array()) return nullptr;
  for (const json& s : account.services) {
    if (!s.is_object() || !s.contains("id")) continue;
    const json& sid = s["id"];
    if ((sid.is_string() && sid.get<std::string>() == id) || (sid.is_number() && sid.dump() == id))
      return &s;
  }
  return nullptr;
}

// A missing access reads as "owner". For corporate_organization_id the mere presence of the key
// refuses the restart, whatever its value.
bool restartable(const json& s) {
  const std::string access = s.value("access", "owner");
  return access == "owner" && s.value("vpn_tier", "") != "shared" &&
         s.value("service_tier", "") != "free" && !s.contains("corporate_organization_id");
}

// Progress is worked out from the clock on each read; no timer or stored phase moves it on. `r`
// refers into the shared map, so the caller must hold the lock. With a run of 20 s, seconds 0 to 9
// read "rebooting", 10 to 19 "starting_vpn", and from 20 on "done".
json statusOf(const ServerRestart& r, Clock::time_point now) {
  const auto runFor = quelvo::sim::simOperationTime(kUsualRunFor);
  if (!r.startedAt) return {{"state", "idle"}};
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *r.startedAt);
  // "done" stays until the next accepted start, and elapsed_seconds keeps growing meanwhile.
  if (elapsed >= runFor)
    return {{"state", "done"}, {"phase", "online"}, {"elapsed_seconds", elapsed.count()}};
  return {{"state", "in_progress"},
          {"phase", elapsed < runFor / 2 ? "rebooting" : "starting_vpn"},
          {"elapsed_seconds", elapsed.count()}};
}

}  // namespace

QUELVO_SIM_ROUTES(server_restart) {
  auto st = std::make_shared<RestartState>();
  auto* world = &sim.world;
  sim.backend.on(
      "POST", "/services/{id}/restart",
      sim.signedIn([st, world](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string id = r.pathParam("id").value_or("");
        const json* service = routesServerRestartServiceOf(a, id);
        if (!service) return FakeResponse::refusal(404, "Service not found", "service_not_found");
        if (!restartable(*service))
          return FakeResponse::refusal(409, "This service cannot be restarted", "vpn_not_ready");
        const auto runFor = quelvo::sim::simOperationTime(kUsualRunFor);
        // Taken before the entry is looked up and held until the new start is recorded, so of two
        // simultaneous requests only one can start a restart.
        std::lock_guard lock(st->mu);
        // Creates an empty record on the first restart. The reference stays valid because std::map
        // does not move its nodes when others are added.
        ServerRestart& restart = st->services[a.email + "/" + id];
        const auto now = Clock::now();
        if (restart.startedAt) {
          const auto since = now - *restart.startedAt;
          // The running check comes before the cooldown check, since a running restart is usually
          // also a recent one. The 429 is thus left for a restart that has ended but began less
          // than 60 s ago.
          if (since < runFor)
            return FakeResponse::refusal(409, "A restart is running", "vpn_restart_in_progress");
          if (since < kCooldown) {
            // Rounds up past the dropped fraction: 45.2 s after the start 14.8 s are left, cut to
            // 14 and reported as 15.
            const auto left =
                std::chrono::duration_cast<std::chrono::seconds>(kCooldown - since).count() + 1;
            return FakeResponse::json(429, {{"status", "error"},
                                            {"message", "Restarted recently"},
                                            {"error_code", "vpn_restart_too_soon"},
                                            {"retry_after_seconds", left}});
          }
        }
        // Set only once both checks have passed, so refused attempts neither restart the progress
        // nor prolong the cooldown.
        restart.startedAt = now;
        // Home lists the restart on the service until it ends.
        world->startOperation(a.email, id, {.kind = "restart", .runFor = runFor});
        return FakeResponse::success({{"state", "in_progress"}, {"elapsed_seconds", 0}});
      }));
  sim.backend.on(
      "GET", "/services/{id}/restart",
      sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        const std::string id = r.pathParam("id").value_or("");
        if (!routesServerRestartServiceOf(a, id))
          return FakeResponse::refusal(404, "Service not found", "service_not_found");
        std::lock_guard lock(st->mu);
        // A service that was never restarted gets an empty record here and reads "idle". Whether
        // it may be restarted is not checked, so a guest service can be read too.
        return FakeResponse::success(statusOf(st->services[a.email + "/" + id], Clock::now()));
      }));
}

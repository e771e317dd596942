// The free tariff for each account. The free account ("free@quelvovpn.test", demo password, no
// paid service) has Russia as its home country with a default profile for any other, cities in
// Russia, the Netherlands, Germany and Finland, and a saved route, so home lists its "free:saved"
// service. The expired account ("free-expired@quelvovpn.test", demo password) has the same saved
// route, but its free period is over, so its page shows the expired panel. The location picker
// offers the free tariff first only once the saved route is deleted. Every other account gets
// an offered tariff without a saved configuration. The capabilities answer also carries the
// command-line client's "has_free_vpn" and "tier". Sessions: "status", a new session or a refresh
// signed with the simulator's key for the device key the client relays, DELETE "session", and
// PUT/DELETE "config" (a stale "base_revision" is refused with "free_config_changed"). State lives
// per account for the simulator's run.
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "fakes/free_vpn_routes.h"
#include "seed.h"
#include "sim_routes.h"

namespace {

using json = nlohmann::json;
using quelvo::fakes::FakeRequest;
using quelvo::fakes::FakeResponse;
using quelvo::sim::SimAccount;
using quelvo::sim::SimSession;

constexpr const char* kFreeEmail = "free@quelvovpn.test";
constexpr const char* kFreeExpiredEmail = "free-expired@quelvovpn.test";

json simFreeCapabilities() {
  json c = quelvo::fakes::freeVpnSampleCapabilities();
  c["recommended_country_code"] = "RU";
  c["recommended_entry_city_id"] = 201;
  c["default_domestic_profile"] = {{"rules_version", "2026-12-01"},
                                   {"domains", json::array({"gosuslugi.ru", "example.org"})}};
  c["has_free_config"] = true;
  c["limits"]["first_hour_promo_code"] = "GLOWX35";
  c["limits"]["first_hour_discount_pct"] = 20;
  c["messages"] = {{"free_paused", {{"en", "The free tariff rests for maintenance."}}}};
  c["ui_policy"]["upsell_default_term_months"] = 12;
  // The location picker offers the free tariff at the top of its list, once no route is saved.
  c["ui_policy"]["location_picker_free_position"] = "top";
  return c;
}

json simFreeLocations() {
  json list = quelvo::fakes::freeVpnSampleLocations();
  list.push_back({{"city_id", 201},
                  {"label", "Russia · Moscow"},
                  {"city_code", "mow1"},
                  {"available", true},
                  {"country_code", "RU"}});
  list.push_back({{"city_id", 202},
                  {"label", "Russia · Saint Petersburg"},
                  {"city_code", "led1"},
                  {"available", true},
                  {"country_code", "RU"}});
  return list;
}

// The free account's saved route: the Moscow entry before Amsterdam.
json simFreeSavedConfig() {
  return {{"city_ids", json::array({201, 102})},
          {"domestic_country_code", "RU"},
          {"split_rules", json::array()},
          {"config_revision", "r1"}};
}

// The expired account's answer: the tariff blocked because its free period ran out.
json simFreeExpiredCapabilities() {
  json c = simFreeCapabilities();
  c["available"] = false;
  c["blocked_reason"] = "free_period_expired";
  c["limits"]["free_days_left"] = 0;
  c["limits"]["free_expires_at"] = "2026-12-01T00:00:00Z";
  c["limits"].erase("first_hour_promo_code");
  return c;
}

bool simIsExpiredAccount(const SimAccount& a) { return a.email == kFreeExpiredEmail; }
bool simIsFreeAccount(const SimAccount& a) {
  return a.email == kFreeEmail || simIsExpiredAccount(a);
}

SimAccount simFreeAccount(const quelvo::sim::SimWorld& world, const char* email,
                          const char* clientId) {
  json info = json::object();
  if (const auto demo = world.account(quelvo::sim::kDemoEmail)) info = demo->info;
  info["email"] = email;
  info["client_id"] = clientId;
  info["services_count"] = 0;
  info["total_credits"] = "0.00";
  info["has_free_vpn"] = true;
  return {.email = email,
          .password = quelvo::sim::kDemoPassword,
          .clientId = clientId,
          .info = std::move(info),
          .services = json::array(),
          .suspended = json::array()};
}

struct SimFreeAccountState {
  json config;  // the saved configuration; empty object when none
  int revision = 1;
  std::string sessionId;  // the running session, empty when none
  json sessionConfig;
};

struct SimFreeState {
  std::mutex mu;
  std::map<std::string, SimFreeAccountState> accounts;
  int nextSession = 1;
};

SimFreeAccountState& simFreeAccountState(SimFreeState& st, const SimAccount& a) {
  auto [it, fresh] = st.accounts.try_emplace(a.email);
  if (fresh) it->second.config = simIsFreeAccount(a) ? simFreeSavedConfig() : json::object();
  return it->second;
}

std::string simFreeSessionId(int n) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "5f0e0000-0000-4000-8000-%012d", n);
  return buffer;
}

// The profile of a session: the route asked for, the capabilities' rate cap and the domestic
// policy of the home country (its own profile for RU, the default profile relabelled otherwise).
json simFreeEnvelope(const json& body, const std::string& sessionId, const json& cityIds) {
  quelvo::fakes::FreeVpnSessionRoutes routes;
  routes.signer = quelvo::sim::simKestrixSigner();
  routes.rateKbps = 10000;
  const std::string country = body.value("domestic_country_code", std::string("RU"));
  const json caps = simFreeCapabilities();
  const json& profile =
      country == "RU" ? caps["domestic_profiles"][0] : caps["default_domestic_profile"];
  routes.profile = {{"rules_version", profile["rules_version"]},
                    {"country_code", country},
                    {"domains", profile["domains"]}};
  return routes.signer.envelope(quelvo::fakes::freeVpnSessionPayload(
      routes, body.value("key_id", std::string()), body.value("public_key", std::string()), cityIds,
      sessionId));
}

}  // namespace

QUELVO_SIM_ROUTES(free_vpn) {
  sim.world.addAccount(simFreeAccount(sim.world, kFreeEmail, "client-free-1"));
  sim.world.addAccount(simFreeAccount(sim.world, kFreeExpiredEmail, "client-free-2"));
  auto st = std::make_shared<SimFreeState>();
  sim.backend.on("GET", "/free-vpn/capabilities",
                 sim.signedIn([st](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   json data = simIsExpiredAccount(a) ? simFreeExpiredCapabilities()
                               : simIsFreeAccount(a)  ? simFreeCapabilities()
                                                      : quelvo::fakes::freeVpnSampleCapabilities();
                   const bool free = a.info.value("has_free_vpn", false);
                   data["has_free_vpn"] = free;
                   data["tier"] = free ? "free" : "personal";
                   // The saved route, as it is now: a deleted one is offered in the picker again.
                   if (simIsFreeAccount(a)) {
                     std::lock_guard lock(st->mu);
                     data["has_free_config"] = !simFreeAccountState(*st, a).config.empty();
                   }
                   return FakeResponse::success(data);
                 }));
  sim.backend.on(
      "GET", "/free-vpn/locations",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
        return FakeResponse::success(
            {{"locations",
              simIsFreeAccount(a) ? simFreeLocations() : quelvo::fakes::freeVpnSampleLocations()}});
      }));
  sim.backend.on("GET", "/free-vpn/config",
                 sim.signedIn([st](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   std::lock_guard lock(st->mu);
                   const json config = simFreeAccountState(*st, a).config;
                   return FakeResponse::json(
                       200, {{"status", "success"}, {"data", config.empty() ? json() : config}});
                 }));
  sim.backend.on(
      "PUT", "/free-vpn/config",
      sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount& a) {
        std::lock_guard lock(st->mu);
        auto& mine = simFreeAccountState(*st, a);
        const json body = r.json();
        if (!body.is_object()) return FakeResponse::refusal(422, "a JSON body is required");
        const std::string current = "r" + std::to_string(mine.revision);
        if (const auto base = r.param("base_revision"); base && *base != current) {
          return FakeResponse::json(409, {{"error",
                                           {{"code", "free_config_changed"},
                                            {"message", "The free route changed elsewhere."}}}});
        }
        ++mine.revision;
        mine.config = {{"city_ids", body.value("city_ids", json::array())},
                       {"domestic_country_code", body.value("domestic_country_code", "")},
                       {"split_rules", body.value("split_rules", json::array())},
                       {"config_revision", "r" + std::to_string(mine.revision)}};
        return FakeResponse::success({{"config_revision", mine.config["config_revision"]},
                                      {"city_ids", mine.config["city_ids"]}});
      }));
  sim.backend.on("DELETE", "/free-vpn/config",
                 sim.signedIn([st](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   std::lock_guard lock(st->mu);
                   auto& mine = simFreeAccountState(*st, a);
                   mine.config = json::object();
                   ++mine.revision;
                   return FakeResponse::json(200, {{"status", "success"}, {"data", nullptr}});
                 }));
  sim.backend.on("GET", "/free-vpn/status",
                 sim.signedIn([st](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   std::lock_guard lock(st->mu);
                   const auto& mine = simFreeAccountState(*st, a);
                   if (mine.sessionId.empty()) return FakeResponse::success({{"session", nullptr}});
                   return FakeResponse::success({{"session",
                                                  {{"session_id", mine.sessionId},
                                                   {"state", "active"},
                                                   {"expires_at", "2099-01-01T00:00:00Z"},
                                                   {"config", mine.sessionConfig}}}});
                 }));
  const auto open = [st](const FakeRequest& r, const SimAccount& a, bool refresh) {
    std::lock_guard lock(st->mu);
    auto& mine = simFreeAccountState(*st, a);
    const json body = r.json();
    if (!body.is_object()) return FakeResponse::refusal(422, "a JSON body is required");
    if (refresh) {
      if (mine.sessionId.empty() || body.value("session_id", "") != mine.sessionId)
        return FakeResponse::json(404, {{"error", {{"code", "free_unavailable"}}}});
    } else {
      mine.sessionId = simFreeSessionId(st->nextSession++);
      mine.sessionConfig = {{"domestic_country_code", body.value("domestic_country_code", "")},
                            {"city_ids", body.value("city_ids", json::array())},
                            {"split_rules", body.value("split_rules", json::array())}};
    }
    const json cityIds = mine.sessionConfig["city_ids"];
    json request = body;
    request["domestic_country_code"] = mine.sessionConfig["domestic_country_code"];
    return FakeResponse::success(
        {{"session", {{"session_id", mine.sessionId}, {"city_ids", cityIds}}},
         {"profile", simFreeEnvelope(request, mine.sessionId, cityIds)}});
  };
  sim.backend.on("POST", "/free-vpn/session",
                 sim.signedIn([open](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   return open(r, a, false);
                 }));
  sim.backend.on("POST", "/free-vpn/refresh",
                 sim.signedIn([open](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   return open(r, a, true);
                 }));
  sim.backend.on("DELETE", "/free-vpn/session",
                 sim.signedIn([st](const FakeRequest& r, const SimSession&, const SimAccount& a) {
                   std::lock_guard lock(st->mu);
                   auto& mine = simFreeAccountState(*st, a);
                   const json body = r.json();
                   if (body.is_object() && body.value("session_id", "") == mine.sessionId)
                     mine.sessionId.clear();
                   return FakeResponse::success();
                 }));
}

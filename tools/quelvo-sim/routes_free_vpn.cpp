// The free tariff for each account. The free account ("free@quelvovpn.test", demo password, no
// paid service) has Russia as its home country with a default profile for any other, cities in
// Russia, the Netherlands, Germany and Finland, and a saved route, so home lists its "free:saved"
// service. Every other account gets an offered tariff without a saved configuration. The
// capabilities answer also carries the command-line client's "has_free_vpn" and "tier".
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

bool simIsFreeAccount(const SimAccount& a) { return a.email == kFreeEmail; }

SimAccount simFreeAccount(const quelvo::sim::SimWorld& world) {
  json info = json::object();
  if (const auto demo = world.account(quelvo::sim::kDemoEmail)) info = demo->info;
  info["email"] = kFreeEmail;
  info["client_id"] = "client-free-1";
  info["services_count"] = 0;
  info["total_credits"] = "0.00";
  info["has_free_vpn"] = true;
  return {.email = kFreeEmail,
          .password = quelvo::sim::kDemoPassword,
          .clientId = "client-free-1",
          .info = std::move(info),
          .services = json::array(),
          .suspended = json::array()};
}

}  // namespace

QUELVO_SIM_ROUTES(free_vpn) {
  sim.world.addAccount(simFreeAccount(sim.world));
  sim.backend.on("GET", "/free-vpn/capabilities",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   json data = simIsFreeAccount(a) ? simFreeCapabilities()
                                                   : quelvo::fakes::freeVpnSampleCapabilities();
                   const bool free = a.info.value("has_free_vpn", false);
                   data["has_free_vpn"] = free;
                   data["tier"] = free ? "free" : "personal";
                   return FakeResponse::success(data);
                 }));
  sim.backend.on("GET", "/free-vpn/config",
                 sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
                   return FakeResponse::json(
                       200, {{"status", "success"},
                             {"data", simIsFreeAccount(a) ? simFreeSavedConfig() : json()}});
                 }));
  sim.backend.on(
      "GET", "/free-vpn/locations",
      sim.signedIn([](const FakeRequest&, const SimSession&, const SimAccount& a) {
        return FakeResponse::success(
            {{"locations",
              simIsFreeAccount(a) ? simFreeLocations() : quelvo::fakes::freeVpnSampleLocations()}});
      }));
}

#include "fakes/free_vpn_routes.h"

#include "fakes/fake_backend.h"

namespace quelvo::fakes {

using nlohmann::json;

json freeVpnSampleCapabilities() {
  return {
      {"available", true},
      {"allowed_protocols", json::array({"quelvo-kestrix"})},
      {"limits",
       {{"max_clients", 1},
        {"rate_mbps", 10},
        {"period_days", 30},
        {"free_days_left", 21},
        {"free_expires_at", "2030-01-31T00:00:00Z"},
        {"free_unlocked_by_paid", false}}},
      {"domestic_profiles",
       json::array({{{"rules_version", "2026-12-01"},
                     {"country_code", "RU"},
                     {"domains", json::array({"gosuslugi.ru", "yandex.ru"})}}})},
      {"has_free_config", false},
      {"ui_policy", {{"configured_card_position", "after_paid"}, {"upsell_speed_mbps", 400}}},
      {"upsell",
       {{"currency", "USD"},
        {"shared_month", "$2.99"},
        {"personal_month", "$6.99"},
        {"exit_country", "DE"},
        {"exit_city", "Frankfurt"}}},
  };
}

json freeVpnSampleLocations() {
  return json::array({
      {{"city_id", 101},
       {"label", "Germany · Frankfurt"},
       {"city_code", "fra"},
       {"available", true},
       {"country_code", "DE"}},
      {{"city_id", 102},
       {"label", "Netherlands · Amsterdam"},
       {"city_code", "ams"},
       {"available", true},
       {"country_code", "NL"}},
      {{"city_id", 103}, {"label", "Finland"}, {"available", false}, {"country_code", "FI"}},
  });
}

FreeVpnFakeData freeVpnSampleData() {
  return {freeVpnSampleCapabilities(), json(), freeVpnSampleLocations()};
}

void installFreeVpnRoutes(FakeBackend& backend, const FreeVpnFakeData& data,
                          const FreeVpnAnswers& answers) {
  backend.on("GET", "/free-vpn/capabilities", FakeResponse::success(data.capabilities));
  backend.on("GET", "/free-vpn/config",
             FakeResponse::json(200, {{"status", "success"}, {"data", data.config}}));
  backend.on("GET", "/free-vpn/locations", FakeResponse::success({{"locations", data.locations}}));
  for (const auto& [key, response] : answers) {
    const auto space = key.find(' ');
    if (space == std::string::npos) continue;
    backend.on(key.substr(0, space), "/free-vpn/" + key.substr(space + 1), response);
  }
}

std::vector<json> freeVpnBodies(const FakeBackend& backend, std::string_view method,
                                std::string_view action) {
  std::vector<json> bodies;
  for (const auto& r : backend.requests(method, "/free-vpn/" + std::string(action)))
    bodies.push_back(r.body.empty() ? json() : r.json());
  return bodies;
}

}  // namespace quelvo::fakes

// A second seed account that holds a service of every kind and state the home service list
// draws: own, shared tariff, shared with the user by a friend, company, free, split routing on,
// manual billing two days before its end, a billing issue, a trial and an external server.
#include <chrono>
#include <ctime>

#include "fakes/iso_time.h"
#include "seed.h"

namespace quelvo::sim {
namespace {

using nlohmann::json;

std::string daysFromNow(int days) {
  return fakes::isoTime(std::chrono::system_clock::now() + std::chrono::hours(24 * days));
}

std::string minutesAgo(int minutes) {
  const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() -
                                                              std::chrono::minutes(minutes));
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

json suspended(const std::string& id, const std::string& tier, const std::string& city,
               const std::string& country, const std::string& flag, const json& patch) {
  json s = {{"id", id},
            {"vpn_tier", tier},
            {"label", ""},
            {"location_name", city},
            {"country", country},
            {"flag", flag},
            {"location", city + ", " + country},
            {"ipv4", "203.0.113." + id.substr(id.size() - 2)},
            {"price", "4.99"},
            {"currency", "USD"},
            {"renewal_action", "renew"},
            {"can_delete", true},
            {"date_suspended", "2026-12-01 00:00:00"}};
  s.update(patch);
  return s;
}

json variant(const json& base, const std::string& id, const json& patch) {
  json s = base;
  s["id"] = id;
  s.update(patch);
  return s;
}

}  // namespace

void seedKindsAccount(SimWorld& world) {
  const auto demo = world.account(kDemoEmail);
  if (!demo || !demo->services.is_array() || demo->services.empty()) return;
  const json& base = demo->services.front();
  // The demo's other places, so that a row of these two is told apart by its place.
  auto placeOf = [&](const std::string& id) -> const json& {
    for (const auto& s : demo->services)
      if (s.value("id", "") == id) return s;
    return base;
  };
  json services = json::array({
      variant(base, "k-own", {{"label", "Work"}}),
      variant(base, "k-shared", {{"vpn_tier", "shared"}, {"label", "SHARED VPN"}}),
      variant(base, "k-guest",
              {{"access", "guest"}, {"shared_by", "Anna"}, {"share_id", 41}, {"label", ""}}),
      variant(base, "k-company",
              {{"access", "corporate"},
               {"corporate_organization_id", "org-kinds"},
               {"corporate_company_name", "Acme"}}),
      variant(base, "free:kinds", {{"service_tier", "free"}, {"vpn_tier", "free"}, {"label", ""}}),
      variant(base, "k-split", {{"split_tunneling", true}}),
      // The two the user pays for are numbered as the service numbers its VPNs: their pages and
      // their renewal show the number.
      variant(placeOf("1488"), "1495",
              {{"billing_mode", "manual"}, {"auto_renew", false}, {"paid_until", daysFromNow(2)}}),
      variant(placeOf("1486"), "1496", {{"billing_issue", "card_declined"}}),
      variant(base, "k-trial", {{"trial_until", daysFromNow(5)}}),
      variant(base, "k-external",
              {{"access", "external"}, {"billing_mode", "external_justhost"}, {"label", ""}}),
      // Its server is still being set up: no protocol yet, four minutes into a 15-minute wait.
      variant(base, "k-provisioning",
              {{"label", "New"},
               {"config_base64", ""},
               {"protocols", json::array()},
               {"protocol_id", nullptr},
               {"selected_protocol_id", nullptr},
               {"provisioning",
                {{"started_at", minutesAgo(4)},
                 {"eta_seconds", 900},
                 {"overdue_after_seconds", 1800}}}}),
      // Paired: its entry runs in St Petersburg, which has no ready node left.
      variant(base, "k-paired",
              {{"entry_city_mode", "led"}, {"entry_city", "led"}, {"label", "Paired"}}),
  });
  // Stopped services: one dated, one without a date, one being restored and a free one.
  json stopped = json::array({
      suspended("1491", "personal", "Warsaw", "Poland", "pl",
                {{"restore_until", daysFromNow(9)}, {"label", "Office"}}),
      suspended("1492", "shared", "Madrid", "Spain", "es", {{"price", "2.50"}}),
      suspended("1493", "personal", "Oslo", "Norway", "no",
                {{"restore_until", daysFromNow(20)},
                 {"renewal_action", "restoring"},
                 {"can_delete", false}}),
      suspended("1494", "free", "Helsinki", "Finland", "fi",
                {{"restore_until", daysFromNow(3)}, {"price", ""}}),
  });
  json info = demo->info;
  if (info.is_object() && info.contains("email")) info["email"] = kKindsEmail;
  if (info.is_object() && info.contains("client_id")) info["client_id"] = "client-kinds-1";
  world.addAccount({.email = kKindsEmail,
                    .password = kDemoPassword,
                    .clientId = "client-kinds-1",
                    .info = info,
                    .services = services,
                    .suspended = stopped});
}

}  // namespace quelvo::sim

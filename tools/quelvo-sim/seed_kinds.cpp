// A second seed account that holds a service of every kind and state the home service list
// draws: own, shared tariff, shared with the user by a friend, company, free, split routing on,
// manual billing two days before its end, a billing issue, a trial and an external server.
#include <chrono>
#include <ctime>

#include "seed.h"

namespace quelvo::sim {
namespace {

using nlohmann::json;

std::string daysFromNow(int days) {
  const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() +
                                                              std::chrono::hours(24 * days));
  std::tm utc{};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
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
      variant(base, "k-manual",
              {{"billing_mode", "manual"}, {"auto_renew", false}, {"paid_until", daysFromNow(2)}}),
      variant(base, "k-billing", {{"billing_issue", "card_declined"}}),
      variant(base, "k-trial", {{"trial_until", daysFromNow(5)}}),
      variant(base, "k-external",
              {{"access", "external"}, {"billing_mode", "external_justhost"}, {"label", ""}}),
      // Paired: its entry runs in St Petersburg, which has no ready node left.
      variant(base, "k-paired",
              {{"entry_city_mode", "led"}, {"entry_city", "led"}, {"label", "Paired"}}),
  });
  json info = demo->info;
  if (info.is_object() && info.contains("email")) info["email"] = kKindsEmail;
  if (info.is_object() && info.contains("client_id")) info["client_id"] = "client-kinds-1";
  world.addAccount({.email = kKindsEmail,
                    .password = kDemoPassword,
                    .clientId = "client-kinds-1",
                    .info = info,
                    .services = services});
}

}  // namespace quelvo::sim

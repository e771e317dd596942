// Seed accounts for the trial welcome (no services, trial eligible; one checks out from Iran) and
// one whose network is in Russia, for the protocol warning: its VPNs offer the premium protocol
// too, so a pick of another one is warned about first.
#include <cctype>
#include <string>

#include "seed.h"

namespace quelvo::sim {

bool cryptoOnlyAccount(const SimAccount& account) {
  if (!account.info.is_object() || !account.info.contains("checkout_country") ||
      !account.info["checkout_country"].is_string())
    return false;
  std::string country;
  for (char c : account.info["checkout_country"].get<std::string>())
    if (c != ' ') country += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return country == "IR";
}

void seedTrialAccounts(SimWorld& world) {
  using nlohmann::json;
  const auto demo = world.account(kDemoEmail);
  if (!demo) return;
  const auto empty = [&](const char* email, const char* clientId, const char* checkoutCountry) {
    json info = demo->info;
    if (info.is_object()) {
      info["email"] = email;
      info["client_id"] = clientId;
      info["services_count"] = 0;
      info["trial_at_checkout"] = true;
      info["trial_offer_window"] = true;
      if (checkoutCountry) info["checkout_country"] = checkoutCountry;
    }
    world.addAccount({.email = email,
                      .password = kDemoPassword,
                      .clientId = clientId,
                      .info = info,
                      .services = json::array(),
                      .suspended = json::array(),
                      .pendingOrders = json::array()});
  };
  empty(kTrialEmail, "client-trial-1", "NL");
  empty(kTrialIranEmail, "client-trial-ir-1", " ir ");

  json info = demo->info;
  if (info.is_object()) {
    info["email"] = kRussiaEmail;
    info["client_id"] = "client-ru-1";
    info["network_country"] = "RU";
  }
  json services = demo->services;
  for (auto& service : services)
    if (service.is_object() && service["protocols"].is_array())
      service["protocols"].push_back(seedKestrixProtocol());
  world.addAccount({.email = kRussiaEmail,
                    .password = kDemoPassword,
                    .clientId = "client-ru-1",
                    .info = info,
                    .services = services,
                    .suspended = json::array(),
                    .pendingOrders = json::array()});
}

}  // namespace quelvo::sim

// A seed account with one service and an unpaid shared 12-month order of two locations whose
// last payment attempt expired before it was confirmed: purchase links for the shared plan and
// notices of unpaid orders lead to that order. The order waits as VPN 1601: its history lists it
// as pending and its inbox holds the unread notice of the failed payment.
#include "seed.h"

namespace quelvo::sim {

void seedUnpaidAccount(SimWorld& world) {
  using nlohmann::json;
  const auto demo = world.account(kDemoEmail);
  if (!demo || !demo->services.is_array() || demo->services.empty()) return;
  json info = demo->info;
  if (info.is_object()) {
    info["email"] = kUnpaidEmail;
    info["client_id"] = "client-unpaid-1";
    info["services_count"] = 1;
  }
  const json order = {
      {"invoice_id", "inv-3101"},
      {"service_id", "1601"},
      // The shared year of Berlin and Amsterdam, as the catalogue sells it: 17.94 a place.
      {"pricing_id", "de-2-12m"},
      {"package_id", "de-2"},
      {"amount", "35.88"},
      {"currency", "USD"},
      {"billing_mode", "one_time"},
      {"location", "Berlin, Germany"},
      {"vpn_tier", "shared"},
      {"date_billed", "2026-12-20 09:00:00"},
      {"date_due", "2026-12-27 09:00:00"},
      {"group_id", "de"},
      {"term_months", 12},
      {"subscription", false},
      {"quantity", 2},
      {"last_failure", {{"reason", "payment_failed"}, {"detail_reason", "confirmation_expired"}}},
      // The places besides the package's own (Berlin).
      {"locations", json::array({{{"group_id", "nl"}, {"city_id", "amsterdam"}}})}};
  const json pending = {{"id", "1601"},
                        {"vpn_tier", "shared"},
                        {"location_name", "Berlin, Germany"},
                        {"country", "Germany"},
                        {"flag", "de"},
                        {"status", "pending"},
                        {"can_delete", true},
                        {"date_added", "2026-12-20 09:00:00"},
                        {"pending_order", order}};
  world.addAccount({.email = kUnpaidEmail,
                    .password = kDemoPassword,
                    .clientId = "client-unpaid-1",
                    .info = info,
                    .services = json::array({demo->services[0]}),
                    .suspended = json::array(),
                    .pendingOrders = json::array({order}),
                    .history = json::array({pending})});
}

}  // namespace quelvo::sim

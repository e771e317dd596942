// A seed account whose web subscription's automatic charge failed: its Amsterdam service carries
// the billing issue "past_due" and works two more days; the subscription (601) needs its payment
// confirmed again and can pay the renewal once. Its re-bind page, once visited, clears the issue;
// a renewal paid once is no longer offered.
#include <chrono>
#include <ctime>

#include "fakes/iso_time.h"
#include "seed.h"
#include "sim_time.h"

namespace quelvo::sim {

namespace {

std::chrono::system_clock::time_point pastDueEnd() {
  return std::chrono::system_clock::now() + std::chrono::hours(48);
}

std::string pastDueAccessUntil() { return fakes::isoTime(pastDueEnd()); }

}  // namespace

nlohmann::json seedPastDueSubscription(bool rebound, bool termPaid) {
  return {{"id", 601},
          {"provider", "payssion"},
          {"payment_method", "payssion_bankcard_ru"},
          {"status", rebound ? "active" : "past_due"},
          {"term_months", 1},
          {"quantity", 1},
          {"unit_amount", 4.99},
          {"total_amount", 4.99},
          {"currency", "USD"},
          {"current_period_end", pastDueAccessUntil()},
          {"managed_by", "gateway"},
          {"service_id", 1485},
          {"service_ids", {1485}},
          {"used_slots", 1},
          {"free_slots", 0},
          {"renewal_service_id", 1485},
          {"can_cancel", true},
          // A term paid once is not offered for payment again.
          {"can_pay_renewal", !rebound && !termPaid},
          {"resubscribe_required", !rebound},
          {"resubscribe_state", rebound ? "done" : "needed"},
          {"resubscribe_charge_now", true},
          {"access_until", pastDueAccessUntil()},
          {"reference", "I-PASTDUE601"},
          {"vpn_tier", "personal"}};
}

void seedPastDueAccount(SimWorld& world) {
  using nlohmann::json;
  const auto demo = world.account(kDemoEmail);
  if (!demo || !demo->services.is_array() || demo->services.empty()) return;
  json info = demo->info;
  if (info.is_object()) {
    info["email"] = kPastDueEmail;
    info["client_id"] = "client-pastdue-1";
    info["services_count"] = 1;
  }
  json service = demo->services[0];
  service["billing_issue"] = "past_due";
  service["access_until"] = pastDueAccessUntil();
  // Home reads the paid day: the same two days the sheet says it works.
  service["paid_until"] = dayUtc(pastDueEnd());
  service["date_renews"] = service["paid_until"];
  world.addAccount({.email = kPastDueEmail,
                    .password = kDemoPassword,
                    .clientId = "client-pastdue-1",
                    .info = info,
                    .services = json::array({service}),
                    .suspended = json::array(),
                    .pendingOrders = json::array()});
}

}  // namespace quelvo::sim

// The reminder plan over outside dates: the services as the backend lists them ("services"), a
// pending order ("order"), the stored checkout breadcrumb ("breadcrumb"), the account's creation
// and last connection times, suspended services' deletion dates ("suspended") and the stored
// billing-issue entries ("billing"). Any document plans at every frequency without failing, and
// the plan is sorted, at most 32 long and never earlier than a minute from now.
#include "services/notifications/reminder_plan.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "foundation/held_time.h"
#include "foundation/json_util.h"
#include "foundation/saturating.h"
#include "fuzz_input.h"
#include "models/active_service.h"
#include "models/checkout_orders.h"
#include "models/record_json.h"
#include "services/notifications/checkout_breadcrumb.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/notifications/resolved_checkout.h"

using namespace quelvo;

namespace {

// A fixed clock makes a given input build the same plan on every run, so a saved crash can be
// replayed on any day.
constexpr int64_t kNow = 1772366400;  // 2026-03-01T12:00:00Z

// A missing key and a value that does not read as a date both end as no date, so the planner also
// runs with these fields unset.
std::optional<HeldTime> dateOf(const nlohmann::json& doc, const char* key) {
  const nlohmann::json* value = jsonMember(doc, key);
  const auto date = value ? jsonDate(*value) : std::nullopt;
  if (!date) return std::nullopt;
  return HeldTime::fromDate(*date);
}

// A null pointer or a non-array gives an empty list, and items that are not strings are dropped
// while the rest keep their order.
std::vector<std::string> texts(const nlohmann::json* list) {
  std::vector<std::string> out;
  if (list == nullptr || !list->is_array()) return out;
  for (const auto& item : *list)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

ReminderInput inputOf(const nlohmann::json& doc) {
  ReminderInput in;
  in.now = clampedUnixTime(kNow);
  // Read before the services, because each service's conversion below takes these entries.
  const auto billing = reminderBillingEntries(texts(jsonMember(doc, "billing")));
  if (const auto* services = jsonMember(doc, "services"); services && services->is_array()) {
    for (const auto& item : *services) {
      if (!item.is_object()) continue;
      // The try sits inside the loop so that a record of the wrong type drops only itself and the
      // services after it are still read.
      try {
        in.services.push_back(reminderServiceOf(ActiveService::fromJson(item), billing));
      } catch (const RecordTypeError&) {
      }
    }
  }
  if (const auto* order = jsonMember(doc, "order"); order && order->is_object()) {
    try {
      const PendingOrder pending = PendingOrder::fromJson(*order);
      // An order without a billing date counts as started now.
      in.pendingCheckout =
          ResolvedCheckout{.startedAt = pending.dateBilled.value_or(in.now)}.forPlanner();
    } catch (const RecordTypeError&) {
    }
  }
  // This runs after the order and writes the same field: a readable breadcrumb replaces the
  // order's checkout, an unreadable one leaves it in place.
  if (const auto* crumb = jsonMember(doc, "breadcrumb"); crumb && crumb->is_object()) {
    if (const auto read = CheckoutBreadcrumb::fromJson(*crumb)) {
      in.pendingCheckout =
          ResolvedCheckout{
              .startedAt = read->startedAt, .price = read->price, .trial = read->freeTrial}
              .forPlanner();
    }
  }
  in.registeredAt = dateOf(doc, "created_at");
  in.lastConnectedAt = dateOf(doc, "last_connected_at");
  if (const auto* suspended = jsonMember(doc, "suspended"); suspended && suspended->is_array()) {
    for (const auto& item : *suspended) {
      // Every entry is added, even with no readable date, and all share the id "1", so the planner
      // also meets undated and duplicate services.
      SuspendedReminderService s;
      s.id = "1";
      s.isNew = true;
      s.deletionDate = dateOf(item, "restore_until");
      in.suspended.push_back(s);
    }
  }
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so the zone is set once and holds for all inputs. Berlin changes its clocks on
  // 2026-03-29, four weeks after kNow, so plans can cross a 23-hour day.
  static const ScopedLocalTimeZone zone{std::string("Europe/Berlin")};
  const nlohmann::json doc = parseJsonBounded(fuzz::text(data, size));
  // Text that fails to parse stops here too, since a discarded value is not an object.
  if (!doc.is_object()) return 0;
  ReminderInput in = inputOf(doc);
  for (const auto frequency :
       {ReminderFrequency::rare, ReminderFrequency::normal, ReminderFrequency::frequent}) {
    in.settings.frequency = frequency;
    const auto plan = buildReminderPlan(in);
    FUZZ_CHECK(plan.size() <= kReminderPlanMax);
    for (size_t i = 0; i < plan.size(); ++i) {
      FUZZ_CHECK(plan[i].fireTime.time >= in.now + kReminderPlanLead);
      // Equal times pass: the order is non-decreasing, not strict.
      if (i > 0) FUZZ_CHECK(plan[i - 1].fireTime.time <= plan[i].fireTime.time);
      (void)reminderDateText(plan[i].fireTime);
    }
  }
  return 0;
}

#include "sim_history.h"

#include <map>
#include <mutex>

#include "seed.h"

namespace quelvo::sim {
namespace {

using nlohmann::json;

json historyEvent(const char* at, const char* kind, const char* reason = nullptr) {
  json e = {{"at", at}, {"kind", kind}};
  if (reason != nullptr) e["reason"] = reason;
  return e;
}

json seedHistory() {
  return json::array({
      {{"id", "1479"},
       {"vpn_tier", "personal"},
       {"location_name", "Warsaw, Poland"},
       {"country", "Poland"},
       {"flag", "pl"},
       {"ipv4", "203.0.113.90"},
       {"status", "suspended"},
       {"date_added", "2026-06-01 09:00:00"},
       {"paid_until", "2026-12-01 00:00:00"},
       {"date_suspended", "2026-12-01 00:00:00"},
       {"restore_until", "2027-01-31 23:59:59"},
       {"events", json::array({historyEvent("2026-12-01 00:00:00", "suspended", "not_renewed"),
                               historyEvent("2026-06-01 09:00:00", "created"),
                               historyEvent("2026-06-01 09:05:00", "paid")})}},
      {{"id", "1485"},
       {"vpn_tier", "personal"},
       {"location_name", "Amsterdam, Netherlands"},
       {"country", "Netherlands"},
       {"flag", "nl"},
       {"ipv4", "203.0.113.10"},
       {"status", "active"},
       {"date_added", "2026-01-19 10:00:00"},
       {"paid_until", "2027-01-19 10:00:00"},
       {"events", json::array({historyEvent("2026-01-19 10:00:00", "created"),
                               historyEvent("2026-01-19 10:01:00", "paid"),
                               historyEvent("2026-07-02 14:30:00", "ip_changed"),
                               historyEvent("2026-12-19 10:00:00", "renewed")})}},
      {{"id", "1488"},
       {"vpn_tier", "personal"},
       {"location_name", "Tokyo, Japan"},
       {"country", "Japan"},
       {"flag", "jp"},
       {"ipv4", "203.0.113.40"},
       {"status", "active"},
       {"forever", true},
       {"date_added", "2025-03-01 08:00:00"}},
      {{"id", "1501"},
       {"vpn_tier", "personal"},
       {"location_name", "Warsaw, Poland"},
       {"country", "Poland"},
       {"flag", "pl"},
       {"status", "pending"},
       {"can_delete", true},
       {"date_added", "2026-12-18 10:00:00"},
       {"pending_order",
        {{"invoice_id", "inv-1001"},
         {"service_id", "1501"},
         {"pricing_id", "pl-1m"},
         {"package_id", "pl-1m"},
         {"amount", "4.99"},
         {"currency", "USD"},
         {"billing_mode", "one_time"},
         {"location", "Warsaw, Poland"},
         {"vpn_tier", "personal"},
         {"group_id", "pl"},
         {"term_months", 1}}}},
      {{"id", "1462"},
       {"vpn_tier", "shared"},
       {"location_name", "Madrid, Spain"},
       {"country", "Spain"},
       {"flag", "es"},
       {"status", "migrating"},
       {"date_added", "2026-10-10 12:00:00"}},
      {{"id", "1470"},
       {"vpn_tier", "personal"},
       {"label", "Office"},
       {"location_name", "Oslo, Norway"},
       {"country", "Norway"},
       {"flag", "no"},
       {"ipv4", "203.0.113.70"},
       {"status", "canceled"},
       {"can_restore", true},
       {"date_added", "2026-05-05 10:00:00"},
       {"paid_until", "2027-02-05 10:00:00"},
       {"date_canceled", "2026-12-10 18:00:00"},
       {"end_reason", "canceled_by_customer"},
       {"events",
        json::array({historyEvent("2026-05-05 10:00:00", "created"),
                     historyEvent("2026-12-10 18:00:00", "canceled", "canceled_by_customer")})}},
      {{"id", "1455"},
       {"vpn_tier", "free"},
       {"location_name", "Helsinki, Finland"},
       {"country", "Finland"},
       {"flag", "fi"},
       {"ipv4", "203.0.113.55"},
       {"status", "canceled"},
       {"can_restore", false},
       {"date_added", "2025-11-01 10:00:00"},
       {"paid_until", "2026-02-01 10:00:00"},
       {"date_canceled", "2026-02-01 10:00:00"},
       {"end_reason", "subscription_ended"}},
  });
}

struct HistoryStore {
  std::mutex mu;
  std::map<std::string, json> lists;  // by e-mail, once read
};

HistoryStore& historyStore() {
  static HistoryStore store;
  return store;
}

// The account's list under the lock, seeded at its first use.
json& historyListLocked(HistoryStore& store, const std::string& email) {
  auto it = store.lists.find(email);
  if (it == store.lists.end())
    it = store.lists.emplace(email, email == kDemoEmail ? seedHistory() : json::array()).first;
  return it->second;
}

}  // namespace

json serviceHistoryOf(const std::string& email) {
  auto& store = historyStore();
  std::lock_guard lock(store.mu);
  return historyListLocked(store, email);
}

bool deletePendingHistoryItem(const std::string& email, const std::string& id) {
  auto& store = historyStore();
  std::lock_guard lock(store.mu);
  json& list = historyListLocked(store, email);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->value("id", "") == id && it->value("status", "") == "pending") {
      list.erase(it);
      return true;
    }
  }
  return false;
}

bool restoreHistoryItem(const std::string& email, const std::string& id) {
  auto& store = historyStore();
  std::lock_guard lock(store.mu);
  for (auto& item : historyListLocked(store, email)) {
    if (item.value("id", "") != id || item.value("status", "") != "canceled" ||
        !item.value("can_restore", false))
      continue;
    item["status"] = "active";
    item["can_restore"] = false;
    item.erase("date_canceled");
    item.erase("end_reason");
    item["events"].push_back({{"at", "2026-12-28 10:00:00"}, {"kind", "unsuspended"}});
    return true;
  }
  return false;
}

}  // namespace quelvo::sim

/*
 * Builds and updates an account's service history, a JSON array with one row per service id that
 * holds its status, dates and events. The demo account starts from fixed rows for ended and
 * pending services plus rows derived from the services it holds. Later changes go through
 * recordHistoryIn, which refreshes a row while keeping its past, and the delete and restore calls
 * keep the history in step with the account's unpaid orders and services. The SimWorld methods
 * that look an account up by email hold mu_ throughout.
 */
#include "sim_history.h"

#include <map>
#include <mutex>

#include "seed.h"
#include "sim_time.h"
#include "sim_world.h"

namespace quelvo::sim {
namespace {

using nlohmann::json;

// The reason key is left out, not set to null, when there is none.
json historyEvent(const char* at, const char* kind, const char* reason = nullptr) {
  json e = {{"at", at}, {"kind", kind}};
  if (reason != nullptr) e["reason"] = reason;
  return e;
}

// Rows cover the suspended, active, pending and canceled states, with one canceled row that can be
// restored (1470) and one that can't (1455). The invoice_id inside a pending row's order is what
// deletePendingHistoryItem uses to find the matching unpaid order.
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

// Erasing from a JSON array invalidates later iterators, so the loop goes on from the one erase
// returns.
template <typename Pred>
void historyErase(json& list, Pred pred) {
  for (auto it = list.begin(); it != list.end();) it = pred(*it) ? list.erase(it) : it + 1;
}

// Prefers the English entry of country_names, then falls back to the text after the last comma of
// the location: "Amsterdam, Netherlands" gives "Netherlands". A location without a comma is
// returned whole.
std::string historyCountryOf(const json& service) {
  if (service.contains("country_names") && service["country_names"].is_array()) {
    for (const auto& n : service["country_names"])
      if (n.is_object() && n.value("lang", "") == "en") return n.value("name", "");
  }
  const std::string location = service.value("location", "");
  const auto comma = location.rfind(", ");
  return comma == std::string::npos ? location : location.substr(comma + 2);
}

std::string historyAddedAt(const json& service) {
  return service.value("date_added", spacedUtc(SimClock::now()));
}

}  // namespace

// Rows with status active are rebuilt from the given services, so a seeded active row whose
// service is no longer held disappears, and the others stay first in the list.
json seedDemoHistory(const json& services) {
  json rows = seedHistory();
  // The active services' rows follow what the account holds now.
  historyErase(rows, [](const json& row) { return row.value("status", "") == "active"; });
  // Keyed by service id and listed oldest first; the code below relies on that order both for
  // date_added and for reversing.
  json events = {{"1485", json::array({historyEvent("2026-01-19 10:00:00", "created"),
                                       historyEvent("2026-01-19 10:01:00", "paid"),
                                       historyEvent("2026-07-02 14:30:00", "ip_changed"),
                                       historyEvent("2026-12-19 10:00:00", "renewed")})},
                 {"1486", json::array({historyEvent("2026-03-04 12:00:00", "created"),
                                       historyEvent("2026-03-04 12:02:00", "paid")})},
                 {"1487", json::array({historyEvent("2026-08-11 16:20:00", "created"),
                                       historyEvent("2026-08-11 16:21:00", "paid")})},
                 {"1488", json::array({historyEvent("2025-03-01 08:00:00", "created"),
                                       historyEvent("2025-03-01 08:03:00", "paid"),
                                       historyEvent("2026-06-28 09:15:00", "extended")})}};
  for (const auto& service : services) {
    const std::string id = service.value("id", "");
    json row = historyRowOf(service, "active");
    // The conditional yields a temporary copy, which the const reference keeps alive for this pass
    // of the loop. A service without seeded events gets an empty list and keeps the date
    // historyRowOf gave it.
    const json& seeded = events.contains(id) ? events[id] : json::array();
    if (!seeded.empty()) row["date_added"] = seeded.front()["at"];
    row["events"] = json::array();
    for (auto e = seeded.rbegin(); e != seeded.rend(); ++e) row["events"].push_back(*e);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Optional fields are omitted when empty instead of written as "". This matters in
// recordHistoryIn, where the row is merged over an older one: an omitted label, address or paid
// day leaves the earlier value standing.
json historyRowOf(const json& service, const std::string& status) {
  json row = {{"id", service.value("id", "")},
              {"vpn_tier", service.value("vpn_tier", "personal")},
              {"location_name", service.value("location", "")},
              {"country", historyCountryOf(service)},
              {"flag", service.value("flag", "")},
              {"status", status},
              {"date_added", historyAddedAt(service)},
              {"events", json::array()}};
  if (const std::string label = service.value("label", ""); !label.empty()) row["label"] = label;
  if (const std::string ip = service.value("ipv4", ""); !ip.empty()) row["ipv4"] = ip;
  // A bare day has 10 characters and gets midnight added, so "2027-01-19" becomes "2027-01-19
  // 00:00:00"; a longer value is kept as it is.
  if (const std::string paid = service.value("paid_until", ""); !paid.empty())
    row["paid_until"] = paid + (paid.size() == 10 ? " 00:00:00" : "");
  return row;
}

void SimWorld::recordHistory(const std::string& email, const json& service,
                             const std::string& event, const std::string& status) {
  std::lock_guard lock(mu_);
  if (SimAccount* a = findLocked(email)) recordHistoryIn(*a, service, event, status);
}

// Takes no lock itself: recordHistory and restoreHistoryItem call it with mu_ already held. The
// row is found by id and added at the end if there is none, so a service keeps its place in the
// list as its status changes.
void SimWorld::recordHistoryIn(SimAccount& account, const json& service, const std::string& event,
                               const std::string& status) {
  if (!account.history.is_array()) account.history = json::array();
  const std::string id = service.value("id", "");
  json* row = nullptr;
  for (auto& r : account.history)
    if (r.is_object() && r.value("id", "") == id) row = &r;
  json fresh = historyRowOf(service, status);
  if (row == nullptr) {
    account.history.push_back(fresh);
    // Taken after the push, since growing the array can move its rows.
    row = &account.history.back();
  } else {
    // The fresh row carries an empty event list and perhaps a newer date_added, so both old values
    // are saved before the merge and put back after it.
    const json events = row->value("events", json::array());
    const std::string added = row->value("date_added", fresh["date_added"].get<std::string>());
    // Merging only overwrites keys the fresh row has, so fields that belong to an earlier state
    // must be removed by hand; otherwise a restored row would still show date_canceled.
    for (const char* gone : {"date_canceled", "end_reason", "date_suspended", "restore_until",
                             "pending_order", "can_delete"})
      row->erase(gone);
    row->merge_patch(fresh);
    (*row)["events"] = events;
    (*row)["date_added"] = added;
  }
  // An empty event name updates the row without adding to its events.
  if (!event.empty()) {
    // Newest first, as the backend lists them.
    json& events = (*row)["events"];
    events.insert(events.begin(), historyEvent(spacedUtc(SimClock::now()).c_str(), event.c_str()));
  }
}

// Returns false for an unknown account or id, and for a row that isn't pending: the suspended 1479
// can't be deleted this way.
bool SimWorld::deletePendingHistoryItem(const std::string& email, const std::string& id) {
  std::lock_guard lock(mu_);
  SimAccount* a = findLocked(email);
  if (a == nullptr) return false;
  for (auto it = a->history.begin(); it != a->history.end(); ++it) {
    if (it->value("id", "") == id && it->value("status", "") == "pending") {
      // Its order leaves the unpaid ones too.
      const std::string invoice =
          it->value("pending_order", nlohmann::json::object()).value("invoice_id", "");
      // The orders go first, while the row is still there; the function returns right after
      // erasing the row because the iterator is then invalid.
      historyErase(a->pendingOrders,
                   [&](const json& order) { return order.value("invoice_id", "") == invoice; });
      a->history.erase(it);
      return true;
    }
  }
  return false;
}

// Only a canceled row marked can_restore qualifies. The service is rebuilt from the row's own
// flag, location and address, added to the end of the services, and its row becomes active with an
// "unsuspended" event.
bool SimWorld::restoreHistoryItem(const std::string& email, const std::string& id) {
  std::lock_guard lock(mu_);
  SimAccount* a = findLocked(email);
  if (a == nullptr) return false;
  for (auto& item : a->history) {
    if (item.value("id", "") != id || item.value("status", "") != "canceled" ||
        !item.value("can_restore", false))
      continue;
    // The restored service is listed among the active ones again, where it was.
    json service = seedServiceAt(id, item.value("flag", ""), item.value("location_name", ""),
                                 item.value("ipv4", ""));
    service["label"] = item.value("label", "");
    const std::string paid = item.value("paid_until", "");
    // Services carry the day alone, so "2027-02-05 10:00:00" is cut to "2027-02-05";
    // recordHistoryIn then writes it back to the row as "2027-02-05 00:00:00".
    service["paid_until"] = service["date_renews"] = paid.substr(0, 10);
    if (!a->services.is_array()) a->services = json::array();
    a->services.push_back(service);
    // Neither the merge nor the removal of old fields touches this flag, so it has to be cleared
    // here.
    item["can_restore"] = false;
    recordHistoryIn(*a, service, "unsuspended", "active");
    return true;
  }
  return false;
}

}  // namespace quelvo::sim

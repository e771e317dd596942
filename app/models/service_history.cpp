/*
 * Turns one record of the history list into an item with its dates, order and events. Fields are
 * read through one text helper, on which the date helpers build, so strings and numbers are
 * handled alike and a blank date counts as a missing one. The order of reading matters in one
 * place: the status and the paid-until date must be set before the right to restore is derived
 * from them.
 */
#include "models/service_history.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "foundation/json_util.h"
#include "foundation/scheduler.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

// The value as text (a number as its decimal text), absent or null as "", trimmed.
std::string historyText(const nlohmann::json& object, const char* key) {
  const nlohmann::json* value = jsonMember(object, key);
  if (value == nullptr || value->is_null()) return "";
  if (value->is_string()) return trimText(value->get_ref<const std::string&>());
  // Every kind but string and null ends here as its JSON text: 42 becomes "42" and true becomes
  // "true".
  return trimText(value->dump());
}

std::optional<std::string> historyTextOrNone(const nlohmann::json& object, const char* key) {
  std::string text = historyText(object, key);
  if (text.empty()) return std::nullopt;
  return text;
}

// The lenient server date: ISO, a blank standing for "T", a text without a zone in local time.
std::optional<LenientDate> historyDate(const nlohmann::json& object, const char* key) {
  const std::string text = historyText(object, key);
  if (text.empty()) return std::nullopt;
  return parseLenientDate(text);
}

// Keeps only the point in time; a caller that also needs the "forever" mark has to use
// historyDate, as paid_until does.
std::optional<ServiceHistoryItem::Time> historyTime(const nlohmann::json& object, const char* key) {
  if (auto date = historyDate(object, key)) return date->time;
  return std::nullopt;
}

constexpr std::array<std::string_view, 9> kHistoryEventKinds = {
    "created",  "paid",  "renewed",    "suspended", "unsuspended",
    "canceled", "moved", "ip_changed", "extended"};
constexpr std::array<std::string_view, 7> kHistoryEndReasons = {
    "subscription_ended", "not_renewed", "canceled_by_customer", "canceled_by_support", "refunded",
    "account_deleted",    "replaced"};

// Whatever is not one of the two named tiers reads as "personal", empty text included, so the
// result is always one of three values.
std::string historyTier(std::string text) {
  text = lowerAscii(trimText(text));
  if (text == "shared" || text == "free") return text;
  return "personal";
}

}  // namespace

bool serviceEventKindKnown(const std::string& kind) {
  return std::find(kHistoryEventKinds.begin(), kHistoryEventKinds.end(), kind) !=
         kHistoryEventKinds.end();
}

// The match is exact, case included. End reasons are trimmed but not lower-cased when read, unlike
// event kinds.
bool serviceEndReasonKnown(const std::string& reason) {
  return std::find(kHistoryEndReasons.begin(), kHistoryEndReasons.end(), reason) !=
         kHistoryEndReasons.end();
}

std::optional<ServiceHistoryEvent> ServiceHistoryEvent::fromJson(const nlohmann::json& object) {
  const auto at = historyTime(object, "at");
  // An event without a time could not be placed in the sorted list, so it is dropped.
  if (!at) return std::nullopt;
  return ServiceHistoryEvent{.at = *at,
                             .kind = lowerAscii(historyText(object, "kind")),
                             .reason = historyTextOrNone(object, "reason")};
}

ServiceHistoryItem ServiceHistoryItem::fromJson(const nlohmann::json& o) {
  ServiceHistoryItem item;
  item.id = historyText(o, "id");
  const nlohmann::json* vpnTier = jsonMember(o, "vpn_tier");
  // A vpn_tier that is present and not null wins even when blank: it then gives "personal" and
  // service_tier is not consulted.
  item.tier = historyTier(vpnTier == nullptr || vpnTier->is_null() ? historyText(o, "service_tier")
                                                                   : historyText(o, "vpn_tier"));
  item.ipv4 = historyText(o, "ipv4");
  item.label = historyText(o, "label");
  item.locationName = historyText(o, "location_name");
  item.country = historyText(o, "country");
  item.flag = historyText(o, "flag");
  item.status = lowerAscii(historyText(o, "status"));
  const nlohmann::json* forever = jsonMember(o, "forever");
  // The kind is tested first because get<bool>() throws on a value that is not a boolean.
  item.forever = forever != nullptr && forever->is_boolean() && forever->get<bool>();
  item.dateAdded = historyTime(o, "date_added");
  // One parse fills both fields, so the time and its "forever" mark always come from the same
  // text.
  if (const auto paid = historyDate(o, "paid_until")) {
    item.paidUntil = paid->time;
    item.paidUntilForever = paid->forever;
  }
  item.dateSuspended = historyTime(o, "date_suspended");
  item.restoreUntil = historyTime(o, "restore_until");
  item.dateCanceled = historyTime(o, "date_canceled");
  item.endReason = historyTextOrNone(o, "end_reason");
  if (const nlohmann::json* d = jsonMember(o, "can_delete"); d != nullptr && d->is_boolean())
    item.canDelete = d->get<bool>();
  if (const nlohmann::json* r = jsonMember(o, "can_restore"); r != nullptr && r->is_boolean()) {
    item.canRestore = r->get<bool>();
  } else {
    // Without a boolean from the backend, a canceled service counts as restorable while its paid
    // time still lies ahead: paid until tomorrow gives true, until yesterday false. The test for a
    // date must stay before the dereference.
    item.canRestore =
        item.isCanceled() && item.paidUntil && *item.paidUntil > scheduler().wallNow();
  }
  if (const nlohmann::json* order = jsonMember(o, "pending_order");
      order != nullptr && order->is_object()) {
    try {
      item.pendingOrder = PendingOrder::fromJson(*order);
    } catch (const std::exception&) {
      // An order that cannot be read cannot be paid; the service itself still shows.
    }
  }
  if (const nlohmann::json* events = jsonMember(o, "events");
      events != nullptr && events->is_array()) {
    for (const auto& entry : *events) {
      if (!entry.is_object()) continue;
      if (auto event = ServiceHistoryEvent::fromJson(entry)) item.events.push_back(*event);
    }
    // The stable sort keeps events with equal times in the order the backend listed them.
    std::stable_sort(
        item.events.begin(), item.events.end(),
        [](const ServiceHistoryEvent& a, const ServiceHistoryEvent& b) { return a.at < b.at; });
  }
  return item;
}

// The order must name this very service and carry an invoice id; an order left on an item that is
// no longer pending does not count.
bool ServiceHistoryItem::payable() const {
  return isPending() && pendingOrder && pendingOrder->serviceId == id &&
         !pendingOrder->invoiceId.empty();
}

// Runs the rule again because tier is a public field and may have been set without fromJson.
std::string ServiceHistoryItem::normalizedTier() const { return historyTier(tier); }

}  // namespace quelvo

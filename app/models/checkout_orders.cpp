/*
 * Builds the checkout records from backend JSON, leniently: a missing or unusable member leaves a
 * default, an empty text or none. Plain JSON passes through outsideRecord and then the same
 * RecordJson reader, so both entry points apply equal rules. An order hands its failure and split
 * objects to their own readers and filters its locations itself. Order dates go through
 * parseClockDate, which can fall back to the day, while the restore date of a suspended service
 * does not.
 */
#include "models/checkout_orders.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/lenient_text.h"

namespace quelvo {
namespace {

using namespace record_json;

std::string trimmedString(const RecordJson* value) {
  if (value == nullptr || !value->is_string()) return {};
  return trimText(value->get<std::string>());
}

// The value's textual form read as a whole number; a fractional number (3.0 too) is no count.
std::optional<int64_t> wholeNumber(const RecordJson* value) {
  if (!given(value) || value->is_number_float()) return std::nullopt;
  // Going through the text form lets a count sent as 12 or as "12" take the same path. The float
  // test above has to come first, as the kind of the number is lost once it is text.
  return jsonInteger(nlohmann::json(text(value)));
}

std::optional<std::chrono::system_clock::time_point> timeOf(std::optional<LenientDate> date) {
  if (!date) return std::nullopt;
  return date->time;
}

}  // namespace

std::optional<PendingPaymentFailure> PendingPaymentFailure::fromJson(const RecordJson& value) {
  if (!value.is_object()) return std::nullopt;
  return PendingPaymentFailure{trimmedString(member(value, "reason")),
                               trimmedString(member(value, "detail_reason"))};
}

std::optional<std::string> PendingPaymentFailure::recoveryMessageKey() const {
  // This test precedes the expiry test, so an unavailable method in either field wins: reason
  // "method_unavailable" with detail "confirmation_expired" gives the method message. Expiry
  // counts only in the detail, and other failures have no message key.
  if (detailReason == "method_unavailable" || reason == "method_unavailable") {
    return "pending_payment_method_unavailable";
  }
  if (detailReason == "confirmation_expired") return "pending_payment_confirmation_expired";
  return std::nullopt;
}

PendingOrderSplit PendingOrderSplit::fromJson(const RecordJson& o) {
  PendingOrderSplit split;
  split.homeDirect = trueOnly(member(o, "home_direct"));
  split.homeCountryName = text(member(o, "home_country_name"));
  split.entryPackageId = text(member(o, "entry_package_id"));
  split.entryServiceId = text(member(o, "entry_service_id"));
  if (const RecordJson* rules = member(o, "rules"); rules != nullptr && rules->is_array()) {
    for (const auto& r : *rules) {
      // A rule is keyed by its country, so one without it is dropped; the rest keep their order,
      // and their other texts may be empty.
      if (!r.is_object() || text(member(r, "country")).empty()) continue;
      split.rules.push_back({text(member(r, "country")), text(member(r, "country_name")),
                             text(member(r, "exit_package_id")),
                             text(member(r, "exit_service_id"))});
    }
  }
  return split;
}

// Tries the whole text first, then only its day. "2025-03-01 10:20:30" is parsed as
// "2025-03-01T10:20:30"; if the full text does not parse, "2025-03-01" alone is tried. Fewer than
// ten characters cannot hold a day and give none.
std::optional<PendingOrder::Time> PendingOrder::parseClockDate(
    std::optional<std::string_view> input) {
  if (!input) return std::nullopt;
  std::string text = trimText(*input);
  if (text.size() < 10) return std::nullopt;
  if (const auto blank = text.find(' '); blank != std::string::npos) text[blank] = 'T';
  if (const auto full = parseLenientDate(text)) return full->time;
  return timeOf(parseLenientDate(text.substr(0, 10)));
}

PendingOrder PendingOrder::fromJson(const nlohmann::json& object) {
  return fromJson(record_json::outsideRecord(object, "order"));
}

PendingOrder PendingOrder::fromJson(const RecordJson& o) {
  PendingOrder p;
  // A blank tier must not overwrite the "personal" default.
  if (std::string tier = trimText(text(member(o, "vpn_tier"))); !tier.empty())
    p.vpnTier = std::move(tier);
  // Only ids from 1 up count as a link to an exit service; "0", a negative number or text that is
  // no integer leaves the field unset.
  if (const auto exit = jsonInteger(nlohmann::json(trimText(text(member(o, "entry_for_exit")))));
      exit && *exit >= 1) {
    p.entryForExit = exit;
  }
  if (const RecordJson* failure = member(o, "last_failure"))
    p.lastFailure = PendingPaymentFailure::fromJson(*failure);
  p.invoiceId = text(member(o, "invoice_id"));
  p.serviceId = text(member(o, "service_id"));
  p.pricingId = text(member(o, "pricing_id"));
  p.packageId = text(member(o, "package_id"));
  p.amount = text(member(o, "amount"));
  p.currency = text(member(o, "currency"));
  p.billingMode = text(member(o, "billing_mode"));
  p.location = text(member(o, "location"));
  p.dateBilled = parseClockDate(textOrNone(member(o, "date_billed")));
  p.dateDue = parseClockDate(textOrNone(member(o, "date_due")));
  p.groupId = text(member(o, "group_id"));
  // Here 0 stands for a count that is absent or unreadable, so 3.0 gives 0 as well.
  p.termMonths = wholeNumber(member(o, "term_months")).value_or(0);
  p.subscription = trueOnly(member(o, "subscription"));
  p.quantity = wholeNumber(member(o, "quantity")).value_or(0);
  if (const RecordJson* list = member(o, "locations"); list != nullptr && list->is_array()) {
    for (const auto& l : *list) {
      if (!l.is_object()) continue;
      std::string group = text(member(l, "group_id"));
      // The group is what makes a location usable, so an entry without one is skipped. A missing
      // city is accepted and stored as none rather than as an empty text.
      if (group.empty()) continue;
      std::string city = text(member(l, "city_id"));
      p.locations.push_back(
          {city.empty() ? std::nullopt : std::optional<std::string>(city), std::move(group)});
    }
  }
  // An empty object still yields a split with default fields; none means that no split object was
  // sent.
  if (const RecordJson* split = member(o, "split"); split != nullptr && split->is_object()) {
    p.split = PendingOrderSplit::fromJson(*split);
  }
  return p;
}

// Works on a copy and leaves this order unchanged. The id is stored as given, without the lower
// bound that fromJson applies.
PendingOrder PendingOrder::withEntryForExit(int64_t exitServiceId) const {
  PendingOrder copy = *this;
  copy.entryForExit = exitServiceId;
  return copy;
}

SuspendedService SuspendedService::fromJson(const nlohmann::json& object) {
  return fromJson(record_json::outsideRecord(object, "service"));
}

SuspendedService SuspendedService::fromJson(const RecordJson& o) {
  SuspendedService s;
  s.id = text(member(o, "id"));
  const RecordJson* tier = member(o, "vpn_tier");
  // The second key is consulted only when the first is absent or null. An unknown name under
  // "vpn_tier" therefore keeps "personal", even if "service_tier" says "shared".
  if (!given(tier)) tier = member(o, "service_tier");
  const std::string t = normalisedName(text(tier));
  if (t == "shared" || t == "free") s.tier = t;
  s.label = text(member(o, "label"));
  s.locationName = text(member(o, "location_name"));
  s.country = text(member(o, "country"));
  s.ipv4 = text(member(o, "ipv4"));
  // The plain server date: no fallback to the day of a text that is no date-time.
  s.restoreUntil = timeOf(parseLenientDate(text(member(o, "restore_until"))));
  s.price = text(member(o, "price"));
  s.currency = text(member(o, "currency"));
  s.renewalAction = text(member(o, "renewal_action"));
  s.flag = text(member(o, "flag"));
  s.location = text(member(o, "location"));
  const RecordJson* action = member(o, "renewal_action");
  // A restore in progress rules out deletion whatever "can_delete" says. Without either member the
  // default of true stands.
  if (action != nullptr && action->is_string() && action->get<std::string>() == "restoring") {
    s.canDelete = false;
  } else if (const RecordJson* canDelete = member(o, "can_delete")) {
    s.canDelete = trueOnly(canDelete);
  }
  return s;
}

}  // namespace quelvo

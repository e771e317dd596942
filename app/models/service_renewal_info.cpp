/*
 * Turns the renewal answer for one service into plain records. ServiceRenewalInfo::fromJson reads
 * the service's own fields from the top level and the choices from the nested "renewal_choices",
 * and it passes options and the subscribe offer to their own parsers. Those parsers return none
 * for an entry that cannot be used, so the lists hold accepted options only.
 */
#include "models/service_renewal_info.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo {
namespace {

namespace rj = record_json;

// The fallback stands in only for a value that is not given; a given one keeps its text, even an
// empty one.
std::string textOr(const RecordJson* value, std::string fallback) {
  return rj::given(value) ? rj::text(value) : std::move(fallback);
}

// The options of a list in order, non-objects skipped, rejected options dropped.
std::vector<RenewalOption> optionList(const RecordJson* value) {
  std::vector<RenewalOption> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& item : *value) {
    if (!item.is_object()) continue;
    if (auto option = RenewalOption::fromJson(item)) out.push_back(std::move(*option));
  }
  return out;
}

}  // namespace

std::optional<RenewalOption> RenewalOption::fromJson(const RecordJson& object) {
  RenewalOption o;
  o.pricingId = rj::text(rj::member(object, "pricing_id"));
  if (o.pricingId.empty()) return std::nullopt;
  const RecordJson* term = rj::member(object, "term");
  // Going through the text form lets a number 3 and a string "3" take the same path. A missing or
  // unreadable term becomes 0, which the check below rejects.
  o.term = rj::given(term) ? jsonInteger(nlohmann::json(rj::text(term))).value_or(0) : 0;
  if (o.term < 1) return std::nullopt;
  o.period = textOr(rj::member(object, "period"), "month");
  o.price = rj::text(rj::member(object, "price"));
  o.currency = textOr(rj::member(object, "currency"), "USD");
  o.paidUntil = rj::text(rj::member(object, "paid_until"));
  return o;
}

// Two terms of "year" make 24 months, three of "month" stay 3. The bound is tested before
// multiplying because signed overflow is undefined.
int64_t RenewalOption::months() const {
  // Terms come from the backend: a year count too large to multiply stays as it is.
  if (period == "year" && term <= INT64_MAX / 12) return term * 12;
  return term;
}

std::optional<SubscribeOffer> SubscribeOffer::fromJson(const RecordJson& object) {
  if (!rj::trueOnly(rj::member(object, "available"))) return std::nullopt;
  SubscribeOffer offer;
  offer.options = optionList(rj::member(object, "options"));
  // Options are filtered first, so a list with nothing but rejected entries also counts as no
  // offer.
  if (offer.options.empty()) return std::nullopt;
  offer.firstChargeAt = rj::text(rj::member(object, "first_charge_at"));
  if (const RecordJson* methods = rj::member(object, "methods");
      methods != nullptr && methods->is_array()) {
    for (const auto& m : *methods) {
      if (m.is_string() && !m.get_ref<const std::string&>().empty())
        offer.methods.push_back(m.get<std::string>());
    }
  }
  offer.store = rj::trueOnly(rj::member(object, "store"));
  return offer;
}

// False when the date is empty or unreadable, and also when it equals the reference exactly.
bool SubscribeOffer::startsLater(WallTime reference) const {
  const auto at = parseLenientDate(firstChargeAt);
  return at && at->time > reference;
}

ServiceRenewalInfo ServiceRenewalInfo::fromJson(const RecordJson& data) {
  // A null value takes the place of absent choices, so the lookups on c below need no branch of
  // their own. Being static, it outlives the reference.
  static const RecordJson kNone;
  const RecordJson* choices = rj::member(data, "renewal_choices");
  if (rj::given(choices) && !choices->is_object()) {
    throw RecordTypeError(std::string("\"renewal_choices\" is not an object but ") +
                          choices->type_name());
  }
  const RecordJson& c = rj::given(choices) ? *choices : kNone;

  ServiceRenewalInfo info;
  info.canPay = rj::notFalse(rj::member(c, "can_pay"));
  const RecordJson* current = rj::member(c, "current_pricing_id");
  // The id inside the choices wins; the service's own "pricing_id" is read only when that one is
  // not given.
  info.pricingId = rj::text(rj::given(current) ? current : rj::member(data, "pricing_id"));
  info.label = rj::text(rj::member(data, "label"));
  info.vpnTier = rj::text(rj::member(data, "vpn_tier"));
  info.locationName = rj::text(rj::member(data, "location_name"));
  info.ipv4 = rj::text(rj::member(data, "ipv4"));
  info.status = rj::text(rj::member(data, "status"));
  info.paidUntil = rj::text(rj::member(data, "paid_until"));
  info.restoreUntil = rj::text(rj::member(data, "restore_until"));
  info.renewalAction = rj::text(rj::member(data, "renewal_action"));
  info.term = rj::text(rj::member(data, "term"));
  info.period = rj::text(rj::member(data, "period"));
  info.price = rj::text(rj::member(data, "price"));
  info.currency = rj::text(rj::member(data, "currency"));
  // Unlike the texts above, this one stays optional, so a missing total can be told from an empty
  // one.
  info.totalPrice = rj::textOrNone(rj::member(data, "total_price"));
  info.options = optionList(rj::member(c, "options"));
  // An offer of the wrong type is ignored, whereas a wrong "renewal_choices" throws.
  if (const RecordJson* offer = rj::member(c, "subscribe_offer");
      offer != nullptr && offer->is_object()) {
    info.subscribeOffer = SubscribeOffer::fromJson(*offer);
  }
  return info;
}

}  // namespace quelvo

#include "models/gateway_trial_offer.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/account_info_model.h"

namespace quelvo {
namespace {

int64_t integerOr(const RecordJson* value, int64_t fallback) {
  if (!record_json::given(value)) return fallback;
  return jsonInteger(nlohmann::json(record_json::text(value))).value_or(fallback);
}

}  // namespace

std::optional<GatewayTrialOffer> GatewayTrialOffer::fromJson(const nlohmann::json& value) {
  if (jsonNestedDeeperThan(value)) return std::nullopt;  // refused before the conversion copies it
  return fromJson(RecordJson(value));
}

std::optional<GatewayTrialOffer> GatewayTrialOffer::fromJson(const RecordJson& v) {
  using namespace record_json;
  if (!v.is_object() || !trueOnly(member(v, "eligible"))) return std::nullopt;
  GatewayTrialOffer offer;
  offer.price = text(member(v, "price"));
  if (offer.price.empty()) return std::nullopt;
  offer.days = integerOr(member(v, "days"), 7);
  offer.firstCharge = text(member(v, "first_charge"));
  if (const RecordJson* currency = member(v, "currency"); given(currency))
    offer.currency = text(currency);
  offer.months = integerOr(member(v, "months"), 1);
  offer.maxQuantity = integerOr(member(v, "max_quantity"), 2);
  offer.offerWindow = !explicitlyOff(member(v, "offer_window"));
  offer.trialAb = text(member(v, "trial_ab"));
  return offer;
}

nlohmann::json GatewayTrialOffer::toJson() const {
  return {{"eligible", true},
          {"days", days},
          {"first_charge", firstCharge},
          {"price", price},
          {"currency", currency},
          {"months", months},
          {"max_quantity", maxQuantity},
          {"offer_window", offerWindow},
          {"trial_ab", trialAb}};
}

}  // namespace quelvo

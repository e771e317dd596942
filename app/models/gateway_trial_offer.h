#pragma once
// The backend's offer of a trial of a recurring subscription through the gateway checkout.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "models/record_json.h"

namespace quelvo {

struct GatewayTrialOffer {
  int64_t days = 7;
  std::string firstCharge;
  std::string price;
  std::string currency = "USD";
  int64_t months = 1;
  int64_t maxQuantity = 2;
  bool offerWindow = true;
  std::string trialAb;

  // None unless an object whose "eligible" is true and whose "price" is not empty.
  static std::optional<GatewayTrialOffer> fromJson(const RecordJson& value);
  static std::optional<GatewayTrialOffer> fromJson(const nlohmann::json& value);
  // The backend's form, "eligible": true; fromJson reads it back to the same offer.
  nlohmann::json toJson() const;

  bool operator==(const GatewayTrialOffer&) const = default;
};

}  // namespace quelvo

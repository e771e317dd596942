#pragma once
// Two order refusals that get a dialogue of their own: the payment gateway is down for the
// chosen method, or the location is closed from Russia.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/record_json.h"
#include "models/ru_closed_alternative.h"

namespace quelvo {

struct GatewayAlternative {
  std::string method;
  std::optional<std::string> mode;

  static std::vector<GatewayAlternative> parseAll(const nlohmann::json& value);
  bool operator==(const GatewayAlternative&) const = default;
};

struct GatewayUnavailable {
  std::string method;
  std::string code = "gateway_unavailable";
  std::vector<GatewayAlternative> alternatives;
  bool subscriptionFailed = false;
  std::optional<bool> oneTimeAvailable;
  std::optional<std::string> oneTimeMethod;
  bool promoReleased = false;

  static std::optional<GatewayUnavailable> fromResponse(const nlohmann::json& body,
                                                        const std::string& paymentMethod,
                                                        bool subscription);
};

inline constexpr const char* kRuClosedCode = "location_not_open_from_russia";

struct RuClosedAnswer {
  std::vector<RuClosedAlternative> alternatives;

  static std::optional<RuClosedAnswer> fromResponse(std::optional<int> status,
                                                    const nlohmann::json& body);
  // "ru_open_check" true, and "accept_closed" true when accepted.
  static nlohmann::ordered_json requestFlags(bool acceptClosed);
};

}  // namespace quelvo

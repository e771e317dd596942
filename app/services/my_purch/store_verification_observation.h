#pragma once
// What one verification of a store purchase observed, as the purchase events carry it. No
// verification request exists on this desktop, so nothing makes one yet.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace quelvo {

enum class StoreVerificationStage { checkout, recovery };

const char* storeVerificationStageName(StoreVerificationStage stage);

struct StoreVerificationObservation {
  std::optional<int> httpStatus;
  std::string response;
  std::optional<std::string> code;
  std::string transport;

  // "verification_stage", "verification_http_status" (when known), "verification_response",
  // "verification_code" (when known), "verification_transport", in that order.
  nlohmann::ordered_json props(StoreVerificationStage stage) const;
};

}  // namespace quelvo

/*
 * Writes one verification's result as event properties in a fixed order, which ordered_json keeps
 * as inserted. Unknown optional values are left out instead of written as null, while the response
 * and transport appear even when empty.
 */
#include "services/my_purch/store_verification_observation.h"

namespace quelvo {

const char* storeVerificationStageName(StoreVerificationStage stage) {
  return stage == StoreVerificationStage::recovery ? "recovery" : "checkout";
}

nlohmann::ordered_json StoreVerificationObservation::props(StoreVerificationStage stage) const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["verification_stage"] = storeVerificationStageName(stage);
  if (httpStatus) out["verification_http_status"] = *httpStatus;
  out["verification_response"] = response;
  if (code) out["verification_code"] = *code;
  out["verification_transport"] = transport;
  return out;
}

}  // namespace quelvo

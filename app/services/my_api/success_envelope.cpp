/*
 * Checks the envelope in layers, with saysSuccess as the shared base of the other two tests.
 */
#include "services/my_api/success_envelope.h"

#include "foundation/json_util.h"

namespace quelvo {

bool saysSuccess(const nlohmann::json& body) {
  const nlohmann::json* status = jsonMember(body, "status");
  return status != nullptr && *status == "success";
}

// The pointer leads into `body`, so it is valid only while that body lives unchanged.
const nlohmann::json* successData(const nlohmann::json& body) {
  if (!saysSuccess(body)) return nullptr;
  const nlohmann::json* data = jsonMember(body, "data");
  return data != nullptr && data->is_object() ? data : nullptr;
}

bool succeededReply(const HttpResponse& response) {
  return response.status == 200 && saysSuccess(response.data());
}

}  // namespace quelvo

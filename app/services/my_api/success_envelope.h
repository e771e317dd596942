#pragma once
// The backend's answer envelope: a body {"status": "success", ...} is the one that succeeded.
#include <nlohmann/json.hpp>

#include "services/my_api/http/http_response.h"
#include "services/my_api/success_envelope.h"

namespace quelvo {

// `body` is an object whose "status" is the text "success".
bool saysSuccess(const nlohmann::json& body);
// The "data" object of a body that says success; nullptr for any other body.
const nlohmann::json* successData(const nlohmann::json& body);
// A 200 answer whose body says success.
bool succeededReply(const HttpResponse& response);

}  // namespace quelvo

#pragma once
// The backend's answer envelope: a body {"status": "success", ...} is the one that succeeded.
#include <nlohmann/json.hpp>

#include "services/my_api/http/http_response.h"

namespace quelvo {

// `body` is an object whose "status" is the text "success".
bool saysSuccess(const nlohmann::json& body);
// A 200 answer whose body says success.
bool succeededReply(const HttpResponse& response);

}  // namespace quelvo

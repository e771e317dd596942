/*
 * Gives a response's body as JSON or as text, whichever form was kept.
 */
#include "services/my_api/http/http_response.h"

#include <nlohmann/json.hpp>

namespace quelvo {

const nlohmann::json& HttpResponse::data() const {
  // Static, so the returned reference stays valid when there is no JSON.
  static const nlohmann::json kNull;
  return json ? *json : kNull;
}

std::string HttpResponse::bodyText() const {
  if (json && text.empty()) return json->dump();
  return text;
}

}  // namespace quelvo

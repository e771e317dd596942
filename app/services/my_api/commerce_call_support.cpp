#include "services/my_api/commerce_call_support.h"

#include "foundation/json_util.h"

namespace quelvo::commerce {

std::optional<std::string> memberText(const nlohmann::json& body, const char* key) {
  const nlohmann::json* value = jsonMember(body, key);
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_string()) return value->get<std::string>();
  return jsonText(*value);
}

const nlohmann::json* dataObject(const HttpResponse& response) {
  const nlohmann::json* data = jsonMember(response.data(), "data");
  return data != nullptr && data->is_object() ? data : nullptr;
}

}  // namespace quelvo::commerce

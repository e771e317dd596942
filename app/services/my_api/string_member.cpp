/*
 * Looks up one member through jsonMember and copies its text out, so the result doesn't depend on
 * the reply's lifetime.
 */
#include "services/my_api/string_member.h"

#include "foundation/json_util.h"

namespace quelvo {

std::optional<std::string> stringMember(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = jsonMember(object, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

}  // namespace quelvo

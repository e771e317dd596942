/*
 * Looks a member up and converts it to text, keeping JSON null apart from real values.
 */
#include "utils/json_member_text.h"

#include "foundation/json_util.h"

namespace quelvo {

std::optional<std::string> jsonMemberText(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* v = jsonMember(object, key);
  if (!v || v->is_null()) return std::nullopt;
  return jsonText(*v);
}

}  // namespace quelvo

/*
 * Looks up one claim and folds an absent member and a JSON null into the same empty result.
 */
#include "services/my_api/token_claim_text.h"

#include "foundation/json_util.h"

namespace quelvo {

std::optional<std::string> tokenClaimText(const nlohmann::json& claims, std::string_view key) {
  const nlohmann::json* v = jsonMember(claims, key);
  if (!v || v->is_null()) return std::nullopt;
  return jsonText(*v);
}

}  // namespace quelvo

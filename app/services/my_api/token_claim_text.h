#pragma once
// One claim of a decoded token payload as text.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// The claim's text form; none when the claim is absent or null.
std::optional<std::string> tokenClaimText(const nlohmann::json& claims, std::string_view key);

}  // namespace quelvo

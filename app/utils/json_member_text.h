#pragma once
// One member of a JSON object (a reply body, a token's claims, a stored record) as text.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// The member's text form; none when the member is absent or null.
std::optional<std::string> jsonMemberText(const nlohmann::json& object, std::string_view key);

}  // namespace quelvo

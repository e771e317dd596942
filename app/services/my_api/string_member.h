#pragma once
// A reply member read only when the backend sent it as a JSON string.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// The member `key` of `object` when it is a string; none when absent or of another type.
std::optional<std::string> stringMember(const nlohmann::json& object, std::string_view key);

}  // namespace quelvo

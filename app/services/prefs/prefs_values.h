#pragma once
// Conversions between preference values and their JSON form in the file.

#include <nlohmann/json.hpp>
#include <optional>

#include "services/prefs/prefs_backend.h"

namespace quelvo {

nlohmann::ordered_json prefValueToJson(const PrefValue& value);
// None for JSON that no typed getter reads (objects, lists of non-strings, null); such entries
// stay in the file untouched.
std::optional<PrefValue> prefValueFromJson(const nlohmann::ordered_json& value);

}  // namespace quelvo

#pragma once
// The value patterns of a split configuration, matched by hand (no regular expression engine
// runs on outside input).
#include <string_view>

namespace kestrix::core::split {

// 1 to 18 decimal digits without a leading zero: "^[1-9][0-9]{0,17}$".
bool IsNumericID(std::string_view s);
// "custom:" and 1 to 64 of letters, digits, "_" and "-": "^custom:[a-zA-Z0-9_-]{1,64}$".
bool IsCustomPresetID(std::string_view s);
// Two or more labels of lower-case letters and digits with inner hyphens, 1 to 63 characters each.
bool IsDomain(std::string_view s);
// "*." followed by one or more such labels.
bool IsWildcardDomain(std::string_view s);

}  // namespace kestrix::core::split

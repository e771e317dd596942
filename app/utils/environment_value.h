#pragma once
// The process environment as the configuration readers see it.
#include <optional>
#include <string>

namespace quelvo {

// The value of the variable `name` when it is set, an empty value too.
std::optional<std::string> environmentValue(const char* name);
// The value of the variable `name` when it is set and not empty.
std::optional<std::string> nonEmptyEnvironmentValue(const char* name);

}  // namespace quelvo

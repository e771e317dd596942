/*
 * Reads environment variables into owned strings, so a result stays valid if the environment
 * changes later.
 */
#include "utils/environment_value.h"

#include <cstdlib>

namespace quelvo {

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<std::string> nonEmptyEnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to "" counts as unset here, unlike in environmentValue.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace quelvo

#pragma once
// The country code a service's flag names, as the place flags draw it.
#include <optional>
#include <string>

#include "models/active_service.h"

namespace quelvo {

// The flag trimmed of blanks and line ends and lower-cased, when it has two characters.
std::optional<std::string> serviceFlagCode(const ActiveService& service);

}  // namespace quelvo

#pragma once
// The support page that the recovery screen opens, in the platform's language.
#include <chrono>
#include <string>

#include "foundation/task.h"

namespace quelvo {

// The site base, "/ru" for ru, "/cn" for zh, nothing otherwise, then "/support".
std::string startupSupportUri(const std::string& languageCode);
// Opens the support page in the external browser; throws when it could not be opened.
Task<void> openStartupSupport();

}  // namespace quelvo

#pragma once
// Creates an account with e-mail and password (or Google) and signs it in at once; closes itself
// with true when done. Opened from the login page (standalone false: its login link hands the
// typed address back) or on its own (standalone true: its login link opens a login page on top).
#include <optional>
#include <string>
#include <string_view>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

// The backend's language tag for the interface language.
std::string signUpLanguageTag(std::string_view languageCode);

Widget MakeSignupPage(std::optional<std::string> initialEmail, bool standalone);

}  // namespace quelvo

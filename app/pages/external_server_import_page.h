#pragma once
// Adds a server rented from an outside host to the account: confirms the server of a pending
// connect link, or takes a pasted or typed link, and claims it after the user's press.
#include <optional>
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeExternalServerImportPage(std::optional<std::string> payload = std::nullopt);

}  // namespace quelvo

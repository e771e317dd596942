#pragma once
// Moving the signed-in account to another e-mail address: the new address (with the password, or
// a fresh sign-in at the identity provider), the code sent to it, and the result. Pops with true
// once the address was changed, else false.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeEmailChangePage(std::string source);

// Where the page's telemetry goes: AppActionEvents::send unless replaced (tests read it there).
struct EmailChangePageEvents {
  using Sink = std::function<void(const std::string& name, const nlohmann::ordered_json& props)>;
  static Sink& sink();
  static void send(const std::string& name, const nlohmann::ordered_json& props);
};

}  // namespace quelvo

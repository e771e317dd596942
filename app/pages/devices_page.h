#pragma once
// The account's signed-in sessions: which one is this device, and signing out one other session
// or all others.
#include <string>

#include "utils/app_routes.h"
#include "widgets/element.h"

namespace quelvo {

Widget MakeDevicesPage();

// "2.5.1+123" reads "2.5.1 (123)"; a version without an inner "+" stays as it is.
std::string devicesVersionLabel(const std::string& version);
// The translated name of a sign-in method; an unknown one as the backend sent it.
std::string devicesLoginMethodLabel(const std::string& method);

}  // namespace quelvo

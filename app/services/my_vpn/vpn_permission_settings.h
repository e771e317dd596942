#pragma once
// Opening the system's VPN permission pages. This desktop has none, so both answer false.
#include <string_view>

#include "foundation/task.h"

namespace quelvo {

// Addresses of another desktop platform that the trial without payment points to; this desktop
// has no system-extension settings page, so that one is empty.
inline constexpr std::string_view nopaySysextSettingsUri = "";
inline constexpr std::string_view nopaySysextApplicationsUri = "file:///Applications";

Task<bool> openVpnPermissionSettings();
Task<bool> openNopaySysextSettings();

}  // namespace quelvo

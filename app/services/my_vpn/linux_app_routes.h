#pragma once
// Per-application routes that the daemon can apply on Linux: keys are "flatpak:" or "snap:" ids or
// absolute program paths.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quelvo {

bool isLinuxAppRouteKey(std::string_view key);
// The entries whose key fits Linux; onSkipped, when given, hears how many were dropped (only when some were).
std::map<std::string, std::string> appRoutesForLinux(const std::map<std::string, std::string>& routes,
                                                     const std::function<void(std::size_t)>& onSkipped = {});

}  // namespace quelvo

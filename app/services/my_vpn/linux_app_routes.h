#pragma once
// Per-application routes that the daemon can apply on Linux: keys are "flatpak:" or "snap:" ids or
// absolute program paths.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// One application route: the program's key and where it goes ("direct" or a service id).
struct AppRoute {
  std::string key;
  std::string destination;

  bool operator==(const AppRoute&) const = default;
};

// Ordered: the daemon receives the keys of "app_routes" in this order.
using AppRoutes = std::vector<AppRoute>;

bool isLinuxAppRouteKey(std::string_view key);
// The entries whose key fits Linux, order kept; onSkipped, when given, hears how many were dropped
// (only when some were).
AppRoutes appRoutesForLinux(const AppRoutes& routes,
                            const std::function<void(std::size_t)>& onSkipped = {});

}  // namespace quelvo

#include "services/my_vpn/linux_app_routes.h"

#include <glib.h>

namespace quelvo {
namespace {

constexpr std::size_t kMaxKeyBytes = 1024;
constexpr std::size_t kMaxPackageIdLength = 255;

bool isPackageIdChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

bool isPackageId(std::string_view id) {
  if (id.empty() || id.size() > kMaxPackageIdLength) return false;
  for (char c : id) {
    if (!isPackageIdChar(c)) return false;
  }
  return true;
}

}  // namespace

bool isLinuxAppRouteKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  if (!g_utf8_validate(key.data(), static_cast<gssize>(key.size()), nullptr)) return false;
  for (char c : key) {
    if (c == ',' || c == '\n' || c == '\r' || c == '\0') return false;
  }
  if (key.starts_with("flatpak:")) return isPackageId(key.substr(8));
  if (key.starts_with("snap:")) return isPackageId(key.substr(5));
  return key.front() == '/';
}

AppRoutes appRoutesForLinux(const AppRoutes& routes,
                            const std::function<void(std::size_t)>& onSkipped) {
  AppRoutes kept;
  kept.reserve(routes.size());
  for (const auto& route : routes) {
    if (isLinuxAppRouteKey(route.key)) kept.push_back(route);
  }
  const std::size_t dropped = routes.size() - kept.size();
  if (dropped > 0 && onSkipped) onSkipped(dropped);
  return kept;
}

}  // namespace quelvo

#pragma once
// How the account's application route presets become the ordered "app_routes" of a connect: which
// programs go past the tunnel ("direct") and which leave through another service as an exit. The
// functions are pure except appRoutesForConnect, the engine's one call before every connect.
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/app_route_platform.h"
#include "models/app_route_preset.h"
#include "services/my_vpn/linux_app_routes.h"

namespace quelvo {

// Every key: not empty, at most this many UTF-8 bytes, no ",", line feed or NUL.
inline constexpr std::size_t kAppRouteKeyMaxBytes = 1024;

std::string_view appRoutePlatformName(AppRoutePlatform platform);

// Whether an application id has the form of `platform`'s ids (linux: isLinuxAppRouteKey).
bool appRouteKeyFits(std::string_view key, AppRoutePlatform platform);
// The routes whose key fits, order kept; `onSkipped` hears the number dropped, only when some were.
AppRoutes appRoutesForPlatform(AppRoutes routes, AppRoutePlatform platform,
                               const std::function<void(std::size_t)>& onSkipped = {});

// The packages of the "direct" presets, in preset and package order, each once.
std::vector<std::string> appRouteExcludedPackages(const std::vector<AppRoutePreset>& presets);
// Packages of exit presets: the first exit preset wins, an excluded package never gets an exit.
AppRoutes appRouteExits(const std::vector<AppRoutePreset>& presets);
// The excluded packages "direct", then the exits; "vpn" and unset presets add nothing.
AppRoutes appRouteCoreRoutes(const std::vector<AppRoutePreset>& presets);
// The distinct exit service ids in preset order, without the entry service.
std::vector<std::string> appRouteDestinations(const std::vector<AppRoutePreset>& presets,
                                              std::string_view entryServiceId);
// This platform's part of each preset (packages and labels that fit); presets left empty are
// dropped.
std::vector<AppRoutePreset> appRoutePresetsForPlatform(const std::vector<AppRoutePreset>& presets,
                                                       AppRoutePlatform platform);
// The other platforms' part; for unsupported, every preset as it reads back from its JSON.
std::vector<AppRoutePreset> appRoutePresetsForOtherPlatforms(
    const std::vector<AppRoutePreset>& presets, AppRoutePlatform platform);

// Whether a service can carry split traffic as an exit: every service but a company one.
bool splitDestinationReachable(const ActiveService& service);
// The routes without those to a service id outside `knownIds`; unchanged when there are none.
AppRoutes appRoutesToKnownExits(AppRoutes routes,
                                const std::optional<std::set<std::string>>& knownIds);

// The routes a connect of `service` hands the daemon. `cachedServices` is the engine's services
// cache, or nothing when it holds no list. Never fails: any error gives no routes.
Task<AppRoutes> appRoutesForConnect(ActiveServicePtr service,
                                    std::optional<ActiveServiceList> cachedServices);

}  // namespace quelvo

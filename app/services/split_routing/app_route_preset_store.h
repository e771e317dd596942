#pragma once
// The account's application route presets, kept in the preferences under the account key, from
// which every connect builds the daemon's application routes. Outside the test environment this
// desktop always routes programs; tests turn the Linux path on with splitLinuxAppRoutes.
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "foundation/test_mode.h"
#include "models/app_route_platform.h"
#include "models/app_route_preset.h"
#include "models/relay_routing_rule.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

// The one owner of the test-mode behaviour of application routing: the route platform, the
// program list, the split page's platform and its unchanged-save skip all follow it.
inline TestModeSwitch splitLinuxAppRoutes;

inline constexpr const char* kAppRoutePresetsKeyPrefix = "app_route_presets.v1.";
inline constexpr const char* kAppRoutePresetsMigratedKeyPrefix = "app_route_presets.migrated.v1.";
inline constexpr const char* kLegacyAppPresetId = "app:legacy";

class AppRoutePresetStore {
 public:
  static AppRoutePresetStore& instance();

  // linux, or unsupported while splitLinuxAppRoutes is off.
  static AppRoutePlatform platform();
  static bool _linuxApp() { return platform() == AppRoutePlatform::linux; }
  // Application targets of the relay rules move into a preset only where programs are not routed
  // here.
  static bool migratesLegacy() { return platform() != AppRoutePlatform::linux; }

  // The stored presets with an id and packages, in order; [] when signed out or unreadable.
  Task<std::vector<AppRoutePreset>> load();
  // Stores the presets that have packages and a destination; false (nothing written) when signed
  // out.
  Task<bool> save(std::vector<AppRoutePreset> presets);
  // Once per account where migratesLegacy: the relay rules' application targets become
  // "app:legacy".
  Task<std::vector<AppRoutePreset>> migrateLegacy();
  // The account's relay rules for `scope`, or nothing when they cannot be fetched.
  Task<std::optional<std::vector<RelayRoutingRule>>> _liveLegacyRules(AccountRequestScope scope);

 private:
  AppRoutePresetStore() = default;
  Task<std::vector<AppRoutePreset>> loadFor(std::optional<std::string> accountKey);
  Task<bool> saveFor(std::string accountKey, std::vector<AppRoutePreset> presets);
};

}  // namespace quelvo

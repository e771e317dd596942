#pragma once
// The pages home leads to (sign-in, sign-up, server settings, the free VPN page) and how what they
// answer folds back into home.
#include <any>
#include <optional>

#include "foundation/task.h"
#include "models/active_service.h"

namespace quelvo {

class HomePageState;

inline constexpr const char* kServerSettingsRoute = "Server Settings Page";
inline constexpr const char* kFreePagePlacement = "free_page";

// What a settings page answers, by strength.
enum class ServiceSettingsResult {
  none = 0,
  ipFamilyChanged = 1,
  locationChanged = 2,
  restart = 3
};
ServiceSettingsResult serviceSettingsResultOf(const std::any& answer);
// The stronger of the two; equal strengths keep the collected one.
ServiceSettingsResult mergeServiceSettingsResult(ServiceSettingsResult collected,
                                                 ServiceSettingsResult next);

// The sign-in (or sign-up) page, then always a reload while home is mounted.
Task<void> openAuthPage(HomePageState* home, bool signUp);
Task<void> openServerSettings(HomePageState* home, ActiveServicePtr service);
Task<void> handleServerSettingsResult(HomePageState* home, ServiceSettingsResult result);
// The TV protocol row's page: pushed with the available protocols, its choice applied while home
// is still mounted (automatic clears the remembered protocol and switches to the automatic one).
Task<void> openTvProtocolChoice(HomePageState* home);

}  // namespace quelvo

#pragma once
// The pages home leads to (sign-in, sign-up, server settings, the free VPN page) and how what they
// answer folds back into home.
#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/task.h"
#include "models/active_service.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"

namespace quelvo {

class HomePageState;
enum class LoginAutoStart;

inline constexpr const char* kFreePagePlacement = "free_page";

// What a settings page answers, by strength.
enum class SettingsResultStrength {
  none = 0,
  ipFamilyChanged = 1,
  locationChanged = 2,
  restart = 3
};
SettingsResultStrength settingsResultStrengthOf(const std::any& answer);
// The stronger of the two; equal strengths keep the collected one.
SettingsResultStrength mergeServiceSettingsResult(SettingsResultStrength collected,
                                                  SettingsResultStrength next);

// The sign-in (or sign-up) page, then always a reload while home is mounted. With an automatic
// start the sign-in page starts that provider's sign-in at once.
Task<void> openAuthPage(HomePageState* home, bool signUp,
                        std::optional<LoginAutoStart> autoStart = std::nullopt);
Task<void> openServerSettings(HomePageState* home, ActiveServicePtr service);

// The server settings page for a service, owned by the scope it was loaded under (none: no scope).
ServerSettingsPageArgs serverSettingsArgsFor(ActiveServicePtr service,
                                             const AccountRequestScope* loadedUnder);
Task<void> handleServerSettingsResult(HomePageState* home, SettingsResultStrength result);
// The location split editor: each opening numbered, the newest one alone going on; what the
// editor's settings pages answered is merged and handled after it closed. Load errors show as the
// tunnel-health notice.
Task<void> openSplitRoutes(HomePageState* home);
// The missing-exit card's way into the editor; a failed load opens the entry's server settings.
Task<void> openSplitMissing(HomePageState* home);
// Merges every raw answer it hears into the collected result.
std::function<void(const std::any&)> collectServiceSettingsResults(
    std::shared_ptr<SettingsResultStrength> collected);
// The settings page; after it closed, an empty list under the same signed-in origin loads again.
Task<void> openSettingsFromHome(HomePageState* home);
// What a sign-out on the settings page (or its accounts page) leaves on home: no list, no
// selection, and no tunnel of the account that went.
void onSignedOutFromSettings(HomePageState* home);
// The TV protocol row's page: pushed with the available protocols, its choice applied while home
// is still mounted (automatic clears the remembered protocol and switches to the automatic one).
Task<void> openTvProtocolChoice(HomePageState* home);

}  // namespace quelvo

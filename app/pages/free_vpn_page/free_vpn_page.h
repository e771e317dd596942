#pragma once
// The free tariff's own page: its terms, the home country whose domains go direct, an exit city
// abroad with an optional entry city at home and the resources that leave through it; it saves
// that route as the account's free configuration, connects and disconnects it, and leads to the
// paid tariffs and to sign-in. `placement` says where it was opened; every event carries it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/test_mode.h"
#include "models/free_vpn_location.h"
#include "services/purchase_entry.h"
#include "utils/app_routes.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

class FreeVpnPage : public StatefulWidget {
 public:
  explicit FreeVpnPage(std::string p) : placement(std::move(p)) {}
  std::string placement;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "FreeVpnPage"; }

  // The Russian entry city for a mode ("auto", "mow", "led", "ovb"): the first available Russian
  // city of that code, else the recommended one, else the first; none without candidates.
  static std::optional<FreeVpnLocation> resolvePreferredFreeRuEntry(
      const std::vector<FreeVpnLocation>& locations, const std::string& mode,
      std::optional<int64_t> recommendedEntryCityId,
      std::optional<int64_t> excludeExitCityId = std::nullopt);
};
Widget MakeFreeVpnPage(std::string placement);

inline constexpr const char* kFreeRuEntryModePref = "free_ru_entry_city_mode";

// Where the page leads outside itself.
struct FreeVpnPageSeams {
  // openPurchaseEntry (context, its liveness, entry, source).
  Seam<void(BuildContext*, Alive, PurchaseEntry, std::string)> openPurchaseEntry;
  // The location catalogue for a new paid server.
  Seam<void(BuildContext&)> openCatalogue;
  // The login page; true when the user signed in.
  Seam<Task<bool>(BuildContext&)> signIn;

  FreeVpnPageSeams();
  static void resetForTest();
};
FreeVpnPageSeams& freeVpnPageSeams();

// The notification settings as the free tariff's condition reads them.
struct FreeNotificationSettings {
  bool enabled = true;
  bool email = true;
  bool onboarding = true, checkout = true, renewal = true, reengagement = true;
  bool permissionRequested = false;
  // Master switch, e-mail and the four categories on.
  static FreeNotificationSettings withAllEnabledForFree();
  bool allCategoriesOn() const { return onboarding && checkout && renewal && reengagement; }
};

// The notification services the condition relies on; their owners install over the defaults
// (everything on, the permission granted, registration and saving complete at once).
struct FreeNotificationSeams {
  Seam<Task<FreeNotificationSettings>()> load;
  // Whether the platform permission is denied; a failure counts as granted.
  Seam<Task<bool>()> permissionDenied;
  // Asks for the permission; true when granted.
  Seam<Task<bool>()> requestPermission;
  Seam<Task<void>()> registerPush;
  // Stores the settings for the captured account and sends them to the backend.
  Seam<Task<void>(FreeNotificationSettings)> save;

  FreeNotificationSeams();
  static void resetForTest();
};
FreeNotificationSeams& freeNotificationSeams();
// Asking the platform for the notification permission: off in test mode, where it counts as
// granted.
TestModeSwitch& freeNotificationPermissionAsk();
// Turns everything the free tariff needs on once the user agreed: the platform permission (where
// asked), the push registration and the settings. False when the platform refused.
Task<bool> turnOnFreeNotifications();

}  // namespace quelvo

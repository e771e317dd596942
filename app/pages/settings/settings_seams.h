#pragma once
// What the settings hub opens and shows of its neighbours, one seam each, with inert defaults:
// a page not built yet opens PlaceholderLinkPage under its route name, and a neighbour's state
// reads as the desktop shows it without that neighbour. Each module installs its own behaviour
// (`settingsSeams().devicesPage.install(...)`) from its install function, so the hub includes no
// neighbour's header. Tests `replace` a seam (null puts the installed default back).
#include <functional>
#include <string>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/account_info_model.h"
#include "services/startup/startup_seams.h"
#include "widgets/element.h"
#include "widgets/widget.h"

namespace quelvo {

// Route names of the pages the hub opens.
inline constexpr const char* kSettingsPageRoute = "Settings Page";
inline constexpr const char* kSubscriptionsPageRoute = "Subscriptions Page";
inline constexpr const char* kServiceHistoryPageRoute = "Service History Page";
inline constexpr const char* kSharingPageRoute = "Sharing Page";
inline constexpr const char* kExternalServerPageRoute = "External Server Page";
inline constexpr const char* kReferralPageRoute = "Referral Page";
inline constexpr const char* kGiftsPageRoute = "Gifts Page";
inline constexpr const char* kNotificationsPageRoute = "Notifications Page";
inline constexpr const char* kChangeLanguagePageRoute = "Change Language Page";
inline constexpr const char* kTraySettingsRoute = "Tray Settings";
inline constexpr const char* kKillSwitchPageRoute = "Kill Switch Page";
inline constexpr const char* kHappConnectPageRoute = "Happ Connect Page";
inline constexpr const char* kTvConsolesPageRoute = "TV Consoles Page";
inline constexpr const char* kSupportPageRoute = "Support Page";
inline constexpr const char* kAboutPageRoute = "About Page";

struct SettingsSeams {
  // ---- pages ----
  Seam<Widget()> loginPage;                          // completes with true after a sign-in
  Seam<Widget()> devicesPage;                        // the account sessions
  Seam<Widget(std::string)> emailChangePage;         // source; true after a change
  Seam<Widget()> deleteAccountPage;                  // true once the account is deleted
  Seam<Widget(std::function<void()>)> businessPage;  // on account changing (the logged-out one)
  Seam<Widget()> externalServerPage;
  Seam<Widget()> killSwitchPage;
  Seam<Widget()> happConnectPage;
  Seam<Widget()> tvConsolesPage;
  Seam<Widget()> subscriptionsPage;
  Seam<Widget()> serviceHistoryPage;
  Seam<Widget()> sharingPage;
  Seam<Widget()> referralPage;
  Seam<Widget()> giftsPage;
  Seam<Widget()> notificationsPage;
  Seam<Widget()> supportPage;
  Seam<Widget()> changeLanguagePage;
  Seam<Widget()> aboutPage;

  // ---- neighbours' state ----
  // The notification master switch of the current owner (on without notification settings).
  Seam<Task<bool>()> notificationsEnabled;
  // Told whenever the stored notification settings change.
  ChangeNotifier notificationSettingsChanged;
  // The premium protocol's diagnostic mode: "auto", "u1" or "u2".
  Seam<Task<std::string>()> kestrixDiagnosticMode;
  // The diagnostics sheet; ends when it closes (without the sheet: at once).
  Seam<Task<void>(BuildContext*)> showKestrixDiagnostics;
  // The gifts entry banner of the signed-in hub, tapped through onTap.
  Seam<Widget(std::function<void()>)> giftsBanner;
  // Whether the server allows the Happ connection settings (follows HappConnectPolicy).
  ValueNotifier<bool> happServerEnabled{true};
  // The account card's data at an unchanged revision, for the Happ policy.
  Seam<void(const AccountInfo&, int64_t)> happApplyAccountInfo;
  // The company accounts: told on every change, and whether their entry shows.
  ChangeNotifier businessChanged;
  Seam<bool()> businessEntryVisible;
  // Whether this platform has the battery-saver row (never on this desktop).
  Seam<bool()> batterySaverRowShown;
  // Stores the battery-saver flag; answers whether that worked.
  Seam<Task<bool>(bool)> setBatterySaver;

  SettingsSeams();
  SettingsSeams(const SettingsSeams&) = delete;
  SettingsSeams& operator=(const SettingsSeams&) = delete;

  // Tests: a fresh table with only the inert defaults.
  static void resetForTest();

 private:
  Subscription happServerFollow_;
};

SettingsSeams& settingsSeams();

}  // namespace quelvo

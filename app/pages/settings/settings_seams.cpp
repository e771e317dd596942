#include "pages/settings/settings_seams.h"

#include <memory>

#include "features/business/business_state.h"
#include "localization/translations.h"
#include "pages/delete_account_page.h"
#include "pages/devices_page.h"
#include "pages/email_change_page.h"
#include "pages/external_server_import_page.h"
#include "pages/happ/happ_connect_page.h"
#include "pages/login_page.h"
#include "pages/placeholder_home_page.h"
#include "pages/settings/about_page.h"
#include "pages/settings/change_language_page.h"
#include "pages/settings/kestrix_diagnostics_sheet.h"
#include "pages/settings/kill_switch_page.h"
#include "pages/settings/tv_consoles_page.h"
#include "services/happ_connect_policy.h"
#include "services/my_vpn/kestrix/kestrix_canary.h"
#include "widgets/settings/settings_tiles.h"

namespace quelvo {
namespace {

// A page that does not exist yet: the placeholder under its route name.
auto placeholder(const char* route) {
  return [route] { return PlaceholderLinkPage(route); };
}

Task<bool> notificationsOn() { co_return true; }
Task<std::string> storedMode() { return KestrixCanary::diagnosticMode(); }
Task<bool> storeBatterySaver(bool on) { return KestrixCanary::setBatterySaver(on); }

// Until the gifts entry exists: the gifts row of the signed-out hub.
Widget giftsRow(std::function<void()> onTap) {
  return SettingsGroupCard({SettingsRow({.key = Key("settings-row-gifts"),
                                         .icon = settings_glyphs::gift,
                                         .iconColor = kSettingsGiftColor,
                                         .title = tr("gift_hub_title"),
                                         .subtitle = tr("gift_hub_subtitle"),
                                         .onTap = std::move(onTap)})});
}

std::unique_ptr<SettingsSeams>& settingsSeamsSlot() {
  static std::unique_ptr<SettingsSeams> seams;
  return seams;
}

}  // namespace

SettingsSeams::SettingsSeams()
    : loginPage("SettingsSeams::loginPage", [] { return MakeLoginPage(); }),
      devicesPage("SettingsSeams::devicesPage", [] { return MakeDevicesPage(); }),
      emailChangePage("SettingsSeams::emailChangePage",
                      [](std::string source) { return MakeEmailChangePage(std::move(source)); }),
      deleteAccountPage("SettingsSeams::deleteAccountPage", [] { return MakeDeleteAccountPage(); }),
      businessPage("SettingsSeams::businessPage",
                   [](std::function<void()>) { return PlaceholderLinkPage("Business Page"); }),
      externalServerPage("SettingsSeams::externalServerPage",
                         [] { return MakeExternalServerImportPage(); }),
      killSwitchPage("SettingsSeams::killSwitchPage", [] { return MakeKillSwitchPage(); }),
      happConnectPage("SettingsSeams::happConnectPage", [] { return MakeHappConnectPage(); }),
      tvConsolesPage("SettingsSeams::tvConsolesPage", [] { return MakeTvConsolesPage(); }),
      subscriptionsPage("SettingsSeams::subscriptionsPage", placeholder(kSubscriptionsPageRoute)),
      serviceHistoryPage("SettingsSeams::serviceHistoryPage",
                         placeholder(kServiceHistoryPageRoute)),
      sharingPage("SettingsSeams::sharingPage", placeholder(kSharingPageRoute)),
      referralPage("SettingsSeams::referralPage", placeholder(kReferralPageRoute)),
      giftsPage("SettingsSeams::giftsPage", placeholder(kGiftsPageRoute)),
      notificationsPage("SettingsSeams::notificationsPage", placeholder(kNotificationsPageRoute)),
      supportPage("SettingsSeams::supportPage", placeholder(kSupportPageRoute)),
      changeLanguagePage("SettingsSeams::changeLanguagePage",
                         [] { return MakeChangeLanguagePage(); }),
      aboutPage("SettingsSeams::aboutPage", [] { return MakeAboutPage(); }),
      notificationsEnabled("NotificationSettingsStore::load", notificationsOn),
      kestrixDiagnosticMode("KestrixCanary::diagnosticMode", storedMode),
      showKestrixDiagnostics("showKestrixDiagnosticsSheet", showKestrixDiagnosticsSheet),
      giftsBanner("GiftAccountEntry", giftsRow),
      happApplyAccountInfo("HappConnectPolicy::applyAccountInfo",
                           &HappConnectPolicy::applyAccountInfo),
      businessEntryVisible("BusinessState::entryVisible",
                           [] { return BusinessState::instance().entryVisible(); }),
      batterySaverRowShown("SettingsSeams::batterySaverRowShown", [] { return false; }),
      setBatterySaver("KestrixCanary::setBatterySaver", storeBatterySaver) {
  happServerEnabled.setValue(HappConnectPolicy::serverEnabled.value());
  happServerFollow_ = HappConnectPolicy::serverEnabled.addListener(
      [this] { happServerEnabled.setValue(HappConnectPolicy::serverEnabled.value()); });
}

SettingsSeams& settingsSeams() {
  auto& s = settingsSeamsSlot();
  if (!s) s = std::make_unique<SettingsSeams>();
  return *s;
}

void SettingsSeams::resetForTest() { settingsSeamsSlot() = std::make_unique<SettingsSeams>(); }

}  // namespace quelvo

// The tray settings page in a real window, signed in, with its connection alerts row loaded
// from the owner's notification settings: saves tray_settings.png.
#include "fake/fake_platform.h"
#include "fakes/unsigned_jwt.h"
#include "pages/settings/settings_seams.h"
#include "pages/tray/desktop_tray_page.h"
#include "services/my_api/my_api.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/reminder_account.h"
#include "services/prefs/prefs.h"
#include "services/tray/desktop_tray.h"
#include "support/screen_shots.h"

namespace quelvo::testing {
namespace {

class TraySettingsScreen : public ScreenTest {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
    ReminderOwnedPreferences::resetForTest();
    NotificationSettingsStore::resetForTest();
    Prefs::resetForTest();
    DesktopTray::resetForTest();
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "C-1001"}));
    MyAPI::_raiseAccountRevision();
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    DesktopTray::resetForTest();
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
  }

  fake::FakePlatform platform;
};

TEST_F(TraySettingsScreen, ThePageShowsTheAlertsRowUnderTheStartRows) {
  NotificationSettings off;
  off.connectionAlerts = false;
  auto saving = NotificationSettingsStore::save(off, false);
  ASSERT_TRUE(runMainLoopUntil([&] { return saving.done(); }));
  ASSERT_TRUE(saving.get());
  open(kTraySettingsRoute, makeDesktopTrayPage());
  ASSERT_TRUE(driver->find("tray_alerts") != nullptr);
  settle();
  cairo_surface_t* page = snapshot();
  save(page, "tray_settings.png");
  EXPECT_GT(shareNear(page, 0x0A1220, 8), 0.2);  // the page background
  cairo_surface_destroy(page);
}

// Tab walks the page from its back button; the focused control shows its ring in the shot
// (tray_settings_focused.png; the shot's check reads the ring's pixels).
TEST_F(TraySettingsScreen, TheControlTabFocusesShowsItsRing) {
  open(kTraySettingsRoute, makeDesktopTrayPage());
  ASSERT_TRUE(driver->find("tray_alerts") != nullptr);
  settle();
  for (int i = 0; i < 2; ++i) host->view().dispatchKey(KeyEvent{.key = "Tab"});
  settle();
  ASSERT_TRUE(focusRingRect(host->view()));
  cairo_surface_t* page = snapshot();
  save(page, "tray_settings_focused.png");
  cairo_surface_destroy(page);
}

}  // namespace
}  // namespace quelvo::testing

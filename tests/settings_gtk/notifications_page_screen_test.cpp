// The notification settings page in a real window: the met FREE banner on a free connection, the
// amber banner with its button and the master switch off, and the error line of a failed save.
// Saves notifications_met.png, notifications_amber_master_off.png and notifications_error.png.
#include "fake/fake_platform.h"
#include "fakes/unsigned_jwt.h"
#include "pages/settings/notifications_page.h"
#include "pages/settings/settings_seams.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/reminder_account.h"
#include "services/prefs/prefs.h"
#include "services/prefs/prefs_backend.h"
#include "support/screen_shots.h"
#include "widgets/scroll_notifications.h"

namespace quelvo::testing {
namespace {

// Walks the notification settings page through three states in one window and judges each shot by
// how much of it lies near a signal colour. The states come from shared services (the active VPN
// service, the settings store, the prefs backend), set before the page is opened. backToFirst()
// leaves the page, so the next open() shows a newly made one. The backend that refuses writes goes
// in last, because the save before it has to succeed.
class RefusingNotificationsScreenPrefs : public InMemoryPrefsBackend {
 public:
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    Task<bool> storing = InMemoryPrefsBackend::setValue(std::move(type), std::move(key), value);
    (void)storing;
    // The base class's answer is dropped and the caller is told the write failed, which brings up
    // the page's error line.
    return readyTask(false);
  }
};

class NotificationsPageScreen : public ScreenTest {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
    ReminderOwnedPreferences::resetForTest();
    NotificationSettingsStore::resetForTest();
    Prefs::resetForTest();
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "C-1001"}));
    MyAPI::_raiseAccountRevision();
    ScreenTest::SetUp();
  }
  void TearDown() override {
    ScreenTest::TearDown();
    // The active service is global and is set directly by the test, so it is cleared by hand; left
    // set, "free:abc" would carry over into the next test.
    MyVPN::state().activeServiceId.reset();
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
  }
  void store(const NotificationSettings& settings) {
    auto saving = NotificationSettingsStore::save(settings, false);
    // The save finishes on the main loop, so the loop runs until the task is done and only then is
    // its result read.
    ASSERT_TRUE(runMainLoopUntil([&] { return saving.done(); }));
    ASSERT_TRUE(saving.get());
  }

  fake::FakePlatform platform;
};

TEST_F(NotificationsPageScreen, TheBannerStatesTheMasterSwitchOffAndTheErrorLine) {
  MyVPN::state().activeServiceId = "free:abc";
  open(kNotificationsPageRoute, MakeNotificationsPage());
  ASSERT_TRUE(settleOn("notifications-free-condition-banner"));
  EXPECT_GT(shoot("notifications_met.png", 0x4CD98B, 24), 0.0005);  // the green banner
  backToFirst();

  NotificationSettings off;
  off.enabled = false;
  off.emailEnabled = false;
  store(off);
  open(kNotificationsPageRoute, MakeNotificationsPage());
  ASSERT_TRUE(settleOn("notifications-enable-all-for-free"));
  EXPECT_GT(shoot("notifications_amber_master_off.png", 0xFFB547, 24), 0.0005);
  backToFirst();

  PrefsBackend::install(std::make_shared<RefusingNotificationsScreenPrefs>());
  // Closed after the new backend is installed, so that the page opened next works through the
  // refusing one.
  Prefs::closeForTest();
  open(kNotificationsPageRoute, MakeNotificationsPage());
  ASSERT_TRUE(settleOn("notifications-master"));
  ASSERT_TRUE(driver->tap("notifications-master"));
  ASSERT_TRUE(settleOn("notifications-message"));
  Element* line = driver->find("notifications-message");
  ASSERT_NE(line, nullptr);
  spawn(ensureVisible(*line, 0.5), "scroll to the error line");
  settle();
  // The error line is thin text, so its threshold is a fifth of the banners' 0.0005.
  EXPECT_GT(shoot("notifications_error.png", 0xFF6B6B, 24), 0.0001);
}

}  // namespace
}  // namespace quelvo::testing

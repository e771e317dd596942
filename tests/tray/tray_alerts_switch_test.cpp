// The tray page's connection alerts switch: the owner's notification settings, stored on this
// device only, obeyed by the tray before each alert.
#include <gtest/gtest.h>

#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "pages/tray/desktop_tray_page.h"
#include "services/my_api/my_api.h"
#include "services/notifications/notification_settings_store.h"
#include "services/notifications/reminder_account.h"
#include "services/prefs/prefs_backend.h"
#include "testing/widget_tester.h"
#include "tray_fixture.h"
#include "widgets/controls.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing_support {
namespace {

// A store whose writes never reach the disk.
class RefusingTrayPrefs : public InMemoryPrefsBackend {
 public:
  // Passes the write to the in-memory store, drops the task that comes back and answers false at
  // once. The caller sees a finished write that was refused, not an exception, so only code that
  // checks the bool notices.
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    Task<bool> storing = InMemoryPrefsBackend::setValue(std::move(type), std::move(key), value);
    (void)storing;
    return readyTask(false);
  }
};

class TrayAlertsSwitchTest : public TrayBusTest {
 protected:
  // The base goes first because it resets the VPN state and seeds the preferences. The account,
  // reminder and settings state is process-wide, so it is cleared here before acc-1 is signed in
  // against a fresh fake backend.
  void SetUp() override {
    TrayBusTest::SetUp();
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
    ReminderOwnedPreferences::resetForTest();
    NotificationSettingsStore::resetForTest();
    backend = fakes::FakeBackend::started();
    // The hook captures this and reads backend at call time, so it may run only while backend is
    // set; TearDown empties that pointer.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = "acc-1"}));
    MyAPI::_raiseAccountRevision();
  }
  void TearDown() override {
    TrayBusTest::TearDown();
    backend.reset();
    MyAPI::resetForTest();
    ReminderAccount::resetForTest();
  }

  // False means the switch is off or that the key holds no SwitchWidget. A missing element also
  // records a test failure, so a wait on a false result does not pass silently when the row is
  // gone.
  bool alertsSwitch(WidgetTester& tester) {
    Element* e = tester.find(Key("tray_alerts"));
    EXPECT_NE(e, nullptr);
    auto* w = e ? e->widget().as<SwitchWidget>() : nullptr;
    return w && w->o.value;
  }
  // The page reads its switch through the owned preferences' chain: once the chain is idle, the
  // read has landed and the next frame shows it.
  void settle(WidgetTester& tester) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return ReminderOwnedPreferences::_chain().idle();
    }));
    clock.runUntilIdle();
    tester.pump();
  }

  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(TrayAlertsSwitchTest, AlertsOffAreStoredLocallyAndSilenceTheNextDrop) {
  startDesktop();
  // The fixture seeds svc-1 over wireguard as the desired tunnel. The seed has to go before the
  // tray is made and starts reading preferences.
  Prefs::resetForTest();  // no desired tunnel: a drop is down at once
  daemon->setTunnel("connected", "wireguard", "svc-1");
  auto& tray = makeTray();
  await(tray.initialize({}));
  WidgetTester tester(&clock);
  tester.pumpWidget(SnackBarHost(makeDesktopTrayPage(), true));
  settle(tester);
  EXPECT_TRUE(alertsSwitch(tester));

  // Taken before the tap, so the wait below can ask for both halves of a save: a newer revision
  // from the store and a redrawn switch. Waiting for one alone could end between the two.
  const int64_t revision = NotificationSettingsStore::revision().value();
  tester.tap(Key("tray_alerts"));
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    tester.pump();
    return NotificationSettingsStore::revision().value() > revision && !alertsSwitch(tester);
  }));
  EXPECT_FALSE(await(NotificationSettingsStore::load()).connectionAlerts);
  EXPECT_TRUE(tester.isEnabled(Key("tray_alerts")));

  daemon->setTunnel("disconnected");
  nextPoll(tray);
  EXPECT_EQ(tray.state(), "disconnected");
  // alertsShown waits for the notifier to go idle before it counts, so zero means no alert was
  // sent, not that one is still queued.
  EXPECT_EQ(alertsShown(), 0u);
  EXPECT_EQ(backend->requestCount(), 0u) << "the tray's switch is never uploaded";
}

TEST_F(TrayAlertsSwitchTest, ARefusedWriteShowsTheSnackBarAndTheSwitchStaysOn) {
  startDesktop();
  // Swapped in before the tray and the page exist, so the tap's write meets the refusing backend.
  PrefsBackend::install(std::make_shared<RefusingTrayPrefs>());
  Prefs::closeForTest();
  auto& tray = makeTray();
  await(tray.initialize({}));
  WidgetTester tester(&clock);
  tester.pumpWidget(SnackBarHost(makeDesktopTrayPage(), true));
  settle(tester);
  tester.tap(Key("tray_alerts"));
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    tester.pump();
    return tester.exists(Key("tray_alerts_failed"));
  }));
  EXPECT_NE(tester.findText(tr("tray_operation_failed")), nullptr);
  EXPECT_TRUE(alertsSwitch(tester));
  EXPECT_TRUE(tester.isEnabled(Key("tray_alerts")));
}

TEST_F(TrayAlertsSwitchTest, ASaveFromElsewhereRedrawsTheRow) {
  startDesktop();
  auto& tray = makeTray();
  await(tray.initialize({}));
  WidgetTester tester(&clock);
  tester.pumpWidget(makeDesktopTrayPage());
  settle(tester);
  // The switch must start on; otherwise the final wait for it to be off would succeed without any
  // redraw.
  ASSERT_TRUE(alertsSwitch(tester));
  NotificationSettings off;
  off.connectionAlerts = false;
  // Saved straight through the store with no tap, so only the page's own listening to the store
  // can change the row.
  ASSERT_TRUE(await(NotificationSettingsStore::save(off, false)));
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    tester.pump();
    return !alertsSwitch(tester);
  }));
}

}  // namespace
}  // namespace quelvo::testing_support

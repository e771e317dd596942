// The notification settings page headless against the fake backend and the fake desktop
// notifier: the master switch gating the reminder rows, the FREE banner, the test notice with the
// error line, the planned count and reloads from elsewhere.
#include "pages/settings/notifications_page.h"

#include "fake/fake_notifications.h"
#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "notifications_fixture.h"
#include "pages/settings/notifications_page_state.h"
#include "services/my_api/client_diagnostics.h"
#include "services/my_vpn/my_vpn.h"
#include "services/notifications/local_notifier.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/prefs/prefs_backend.h"
#include "services/telemetry/telemetry_caps.h"
#include "services/telemetry/telemetry_switches.h"
#include "services/telemetry/trial_offer_analytics.h"
#include "support/event_capture.h"
#include "support/temp_dir.h"
#include "testing/widget_tester.h"
#include "widgets/controls.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

// A store whose writes never reach the disk.
class RefusingNotificationsPrefs : public InMemoryPrefsBackend {
 public:
  Task<bool> setValue(std::string type, std::string key, PrefValue value) override {
    // The base class still gets the value, in memory, but the caller is told false, which is how a
    // failed write looks to the code above the preferences.
    Task<bool> storing = InMemoryPrefsBackend::setValue(std::move(type), std::move(key), value);
    (void)storing;
    return readyTask(false);
  }
};

// Adds a desktop notifier, a signed-in owner and a widget tester to the service fixture. The page
// is not opened here, so a test can first set up the plan, the connection or the notifier it
// needs.
class NotificationsPageTest : public NotificationsTest {
 protected:
  void SetUp() override {
    NotificationsTest::SetUp();
    LocalNotifier::resetForTest();
    // Provided before init runs, so that the notifier starts on the fake and what it shows ends up
    // in notes.
    platform.registry.provide<DesktopNotifications>(notes);
    await(LocalNotifier::instance().init([](std::string, std::optional<int64_t>) {}));
    signIn("acc-1");
    tester.setSize({480, 1800});
  }
  void TearDown() override {
    // Takes the page off the tree first, while the services and the backend it uses still exist.
    // The plan and the active service id are process-wide and are emptied here, since the base
    // fixture does not touch them.
    tester.pumpWidget(SizedBox(0, 0));
    ReminderScheduler::instance()._setPlan({});
    MyVPN::state().activeServiceId.reset();
    LocalNotifier::resetForTest();
    NotificationsTest::TearDown();
  }
  void open() {
    tester.pumpWidget(SnackBarHost(
        Navigator({.routes = {{"/", [](BuildContext&,
                                       const RouteSettings&) { return MakeNotificationsPage(); }}},
                   .root = true}),
        true));
    // The master switch stands for a loaded page. A failed ASSERT leaves this helper only, and the
    // test itself goes on.
    ASSERT_TRUE(until([&] { return tester.exists(Key("notifications-master")); }));
  }
  bool until(const std::function<bool()>& pred) {
    // The scheduler and a frame run inside the condition, so pred sees widgets rebuilt after the
    // latest work. That also makes a condition that is true at once useful: it gives the page one
    // full round. The result is false when the wait runs out.
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      tester.pump();
      return pred();
    });
  }
  // A missing row and a switch that is off both give false, so an expectation of false needs the
  // row to be known to exist.
  bool switchOn(const std::string& key) {
    Element* e = tester.find(Key(key));
    auto* w = e ? e->widget().as<SwitchWidget>() : nullptr;
    return w && w->o.value;
  }
  NotificationSettings stored() { return await(NotificationSettingsStore::load()); }
  // Taps and lets the page's save finish.
  void tapAndSettle(const std::string& key) {
    // Read before the tap, because a save that finished quickly would otherwise go unnoticed.
    const int64_t before = NotificationSettingsStore::revision().value();
    tester.tap(Key(key));
    // Waits for the store's revision to move, so this helper suits taps that do save. A tap on an
    // inert row would sit here until the wait runs out, which is why such rows are tapped
    // directly.
    until([&] { return NotificationSettingsStore::revision().value() != before; });
    // One more round, so the page can redraw from the saved settings before the caller looks at
    // it.
    until([&] { return true; });
  }

  fake::FakePlatform platform;
  std::shared_ptr<fake::FakeNotifications> notes = std::make_shared<fake::FakeNotifications>();
  // Shares the fixture's fake clock, so timers started by widgets run on the same time as the
  // services.
  WidgetTester tester{&clock};
};

// Starts from the defaults, with everything on. The same frequency row is tapped twice, first with
// the master off and then with it on, which shows that the master is what blocks it.
TEST_F(NotificationsPageTest, WithTheMasterOffTheReminderRowsStoreNothingButMasterAndEmailDo) {
  open();
  tapAndSettle("notifications-master");
  EXPECT_FALSE(stored().enabled);
  EXPECT_FALSE(switchOn("notifications-master"));
  // The whole record is compared, so a change to a field other than the tapped one would show as
  // well.
  const NotificationSettings off = stored();
  for (const char* inert :
       {"notifications-cat-renewal", "notifications-frequency-rare", "notifications-quiet-hours"}) {
    SCOPED_TRACE(inert);
    tester.tap(Key(inert));
    until([&] { return true; });
    EXPECT_EQ(stored(), off);
  }
  // Email is stored although the master is still off.
  tapAndSettle("notifications-email");
  EXPECT_FALSE(stored().emailEnabled);
  tapAndSettle("notifications-master");
  EXPECT_TRUE(stored().enabled);
  tapAndSettle("notifications-frequency-rare");
  EXPECT_EQ(stored().frequency, ReminderFrequency::rare);
  EXPECT_EQ(tester.textOf(Key("notifications-frequency-desc")),
            tr("notifications_frequency_desc_rare"));
}

TEST_F(NotificationsPageTest, ACategoryOffOnAFreeConnectionTurnsTheBannerAmberWithItsButton) {
  // Set before the page opens, so that the first build already sees a free connection.
  MyVPN::state().activeServiceId = "free:abc";
  open();
  // All on, permission granted: the banner stands because of the free connection, met.
  ASSERT_TRUE(tester.exists(Key("notifications-free-condition-banner")));
  EXPECT_FALSE(tester.exists(Key("notifications-enable-all-for-free")));
  EXPECT_TRUE(tester.findText(notificationsPageText("badge_met", "en")));
  // One missing category is enough to make the condition unmet: the badge changes and the button
  // appears, while push, email and the other categories stay on.
  tapAndSettle("notifications-cat-checkout");
  EXPECT_EQ(stored().categories.count(ReminderCategory::checkout), 0u);
  EXPECT_TRUE(tester.exists(Key("notifications-enable-all-for-free")));
  EXPECT_TRUE(tester.findText(notificationsPageText("badge_unmet", "en")));

  // The banner's button saves every switch on again (the test switch keeps it from asking).
  tapAndSettle("notifications-enable-all-for-free");
  EXPECT_TRUE(stored().allEnabledForFree());
  EXPECT_FALSE(tester.exists(Key("notifications-enable-all-for-free")));
}

// The counterpart of the free connection case: with everything on there is no banner, and a single
// switch turned off, here email, brings it up.
TEST_F(NotificationsPageTest, WithoutTheFreeConnectionTheBannerShowsOnlyWhileSomethingIsOff) {
  open();
  EXPECT_FALSE(tester.exists(Key("notifications-free-condition-banner")));
  tapAndSettle("notifications-email");
  EXPECT_TRUE(tester.exists(Key("notifications-free-condition-banner")));
}

TEST_F(NotificationsPageTest, TheTestNoticeClearsTheErrorLineOnlyWhenItWasShown) {
  open();
  // Swapped in after open, so the page has loaded its settings through a working backend. Closing
  // Prefs makes the next use open on the refusing one, and the tap below is then the first write
  // to fail.
  PrefsBackend::install(std::make_shared<RefusingNotificationsPrefs>());
  Prefs::closeForTest();
  tester.tap(Key("notifications-quiet-hours"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("notifications-message")); }));
  EXPECT_EQ(tester.textOf(Key("notifications-message")), tr("unexpected_error"));
  // Quiet hours start on, so off here is the value just tapped. The failed save puts up the error
  // line but does not roll the switch back.
  EXPECT_FALSE(switchOn("notifications-quiet-hours")) << "the shown settings keep the new value";

  // A show that fails changes nothing on the page: the error line stays, nothing is added.
  notes->failNext = 1;
  // Taken with the error line already up, so an equal count later means that no second line was
  // added.
  const size_t lines = tester.count(byType<TextWidget>());
  tester.tap(Key("notifications-send-test"));
  ASSERT_TRUE(until([&] { return notes->failNext == 0; }));
  until([&] { return true; });
  EXPECT_EQ(tester.textOf(Key("notifications-message")), tr("unexpected_error"));
  EXPECT_EQ(tester.count(byType<TextWidget>()), lines);
  EXPECT_TRUE(notes->shown.empty());

  tester.tap(Key("notifications-send-test"));
  ASSERT_TRUE(until([&] { return !tester.exists(Key("notifications-message")); }));
  // One entry, not two: the failed attempt left nothing in the list.
  ASSERT_EQ(notes->shown.size(), 1u);
  EXPECT_EQ(notes->shown[0].id, 42000);
  EXPECT_EQ(notes->shown[0].title, tr("notifications_test_title"));
  EXPECT_EQ(notes->shown[0].body, tr("notifications_test_body"));
}

TEST_F(NotificationsPageTest,
       WithoutANotificationServiceThePermissionStaysUnknownAndNothingIsAdded) {
  // Undoes the init done in SetUp. With initAnswer false the second init still finishes, but it
  // leaves the notifier uninitialized, and the page is opened in that state.
  LocalNotifier::resetForTest();
  notes->initAnswer = false;
  Task<void> starting = LocalNotifier::instance().init([](std::string, std::optional<int64_t>) {});
  ASSERT_TRUE(until([&] { return starting.done(); }));
  ASSERT_FALSE(LocalNotifier::instance().initialized());
  open();
  const size_t lines = tester.count(byType<TextWidget>());
  tester.tap(Key("notifications-permission-request"));
  // The request is stored as made although no service could answer it. Each turn loads the record
  // again, so the wait ends with the save itself and not with a change on the page.
  ASSERT_TRUE(until([&] { return stored().permissionRequested; }));
  until([&] { return true; });
  tester.tap(Key("notifications-send-test"));
  until([&] { return true; });
  EXPECT_TRUE(tester.findText(tr("notifications_permission_unknown")));
  // The button stays, so the user can ask again, and neither tap has added a line of text.
  EXPECT_TRUE(tester.exists(Key("notifications-permission-request")));
  EXPECT_EQ(tester.count(byType<TextWidget>()), lines);
}

TEST_F(NotificationsPageTest, ThePlannedCountQuietHoursAndAChangeFromElsewhere) {
  // The entries are empty on purpose: the page shows how many are planned, and this test needs
  // nothing of their content.
  ReminderScheduler::instance()._setPlan(std::vector<PlannedNotification>(3));
  open();
  EXPECT_EQ(tester.textOf(Key("notifications-planned-count")),
            tr("notifications_planned_count", {{"count", "3"}}));
  // The default hours, written as plain numbers: 9, not 09.
  EXPECT_TRUE(
      tester.findText(tr("notifications_quiet_hours_desc", {{"start", "22"}, {"end", "9"}})));
  EXPECT_TRUE(switchOn("notifications-cat-renewal"));
  // A planning pass that replaces the plan while the page is open updates the count.
  ReminderScheduler::instance()._setPlan(std::vector<PlannedNotification>(5));
  ASSERT_TRUE(until([&] {
    return tester.textOf(Key("notifications-planned-count")) ==
           tr("notifications_planned_count", {{"count", "5"}});
  }));

  // The tray's own switch, or any other writer, saves through the store: the page reloads.
  NotificationSettings changed = stored();
  changed.categories.erase(ReminderCategory::renewal);
  // Goes past the page straight to the store. The row can therefore change only because the page
  // listens for saves made by others.
  await(NotificationSettingsStore::save(changed, false));
  ASSERT_TRUE(until([&] { return !switchOn("notifications-cat-renewal"); }));
}

// Goes from acc-1 to acc-2 and back. The master that acc-1 turned off must not show for acc-2, and
// must be off again on return, which proves that it was stored per owner and not just reset.
TEST_F(NotificationsPageTest, AnAccountSwitchResetsThePageAndLoadsTheNewOwnersSettings) {
  open();
  tapAndSettle("notifications-master");
  EXPECT_FALSE(switchOn("notifications-master"));
  signIn("acc-2");
  ASSERT_TRUE(until([&] { return tester.exists(Key("notifications-master")); }));
  EXPECT_TRUE(switchOn("notifications-master")) << "the second owner has the defaults";
  signIn("acc-1");
  ASSERT_TRUE(until([&] {
    // The row must exist as well, since switchOn also gives false while the page is reloading.
    return tester.exists(Key("notifications-master")) && !switchOn("notifications-master");
  }));
}

// The page with the telemetry pipeline delivering to the fake backend.
class NotificationsPageEventsTest : public NotificationsPageTest {
 protected:
  void SetUp() override {
    // Runs first because the event capture below needs the started backend.
    NotificationsPageTest::SetUp();
    TelemetryCaps::resetForTest();
    ClientDiagnostics::resetForTest();
    ClientDiagnostics::install();
    TrialOfferAnalytics::resetForTest(dir.str());
    events = std::make_unique<EventCapture>(*backend);
  }
  void TearDown() override {
    // Takes the page down before the telemetry it reports to is reset.
    NotificationsPageTest::TearDown();
    TrialOfferAnalytics::resetForTest(dir.str());
    ClientDiagnostics::resetForTest();
    TelemetryCaps::resetForTest();
  }
  std::vector<nlohmann::json> propsOf(const std::string& name) {
    // Events wait in a queue, so they are flushed before the capture is read. Otherwise a recorded
    // event could look missing.
    Task<void> flushing = TrialOfferAnalytics::flushNow();
    until([&] { return flushing.done(); });
    return events->propsOf(name);
  }

  TempDir dir;
  // These are members, so the three switches are already forced when SetUp runs and stay forced
  // through TearDown.
  TestModeSwitch::Force journal{TelemetrySwitches::journal, true};
  TestModeSwitch::Force anonymous{TelemetrySwitches::anonymous, true};
  TestModeSwitch::Force actions{TelemetrySwitches::appActions, true};
  std::unique_ptr<EventCapture> events;
};

// Exactly one event may come from one tap. It names the kind of setting, with the category in
// "option" and the new state in "value".
TEST_F(NotificationsPageEventsTest, ACategoryChangeRecordsOneSettingChange) {
  MyVPN::state().activeServiceId = "free:abc";
  open();
  tapAndSettle("notifications-cat-checkout");
  const auto changes = propsOf("setting_changed");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].value("setting", ""), "notifications_category");
  // Compared as JSON, so the text "false" would not pass for the boolean.
  EXPECT_EQ(changes[0]["value"], nlohmann::json(false));
  EXPECT_EQ(changes[0].value("option", ""), "checkout");
}

// Region tags match with a hyphen or an underscore, as en-US and zh_CN show, and a language
// without its own text, such as de, gets the English one.
TEST(NotificationsPageTexts, FollowTheLocalesLanguage) {
  EXPECT_EQ(notificationsPageText("enable_all", "en-US"), "Enable all Push & Email for FREE");
  EXPECT_EQ(notificationsPageText("enable_all", "ru"), "Включить все Push и Email для FREE");
  EXPECT_EQ(notificationsPageText("enable_all", "zh_CN"), "开启全部 Push 和邮件通知");
  EXPECT_EQ(notificationsPageText("enable_all", "de"), "Enable all Push & Email for FREE");
}

}  // namespace
}  // namespace quelvo::testing

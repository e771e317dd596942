// The renewal reminders of a real planning pass shown while the program runs: each at its time
// (not before), once, with its pay action, logged so that its tap reaches the application's
// handler with the service's renewal target; a new plan or another account replaces what waits.
#include "services/notifications/reminder_delivery.h"

#include "fake/fake_notifications.h"
#include "fake/fake_platform.h"
#include "reminder_fixture.h"
#include "services/notifications/reminder_log.h"
#include "services/notifications/renewal_targets.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class ReminderDeliveryTest : public ReminderTest {
 protected:
  void SetUp() override {
    ReminderTest::SetUp();
    ReminderLog::resetForTest();
    ReminderDelivery::resetForTest();
    platform.registry.provide<DesktopNotifications>(notes);
    await(LocalNotifier::instance().init([this](std::string payload, std::optional<int64_t> id) {
      taps.emplace_back(payload, id.value_or(-1));
    }));
    ReminderDelivery::instance().start();
    signIn("acc-1");
  }
  void TearDown() override {
    ReminderDelivery::resetForTest();
    ReminderTest::TearDown();
  }
  // Plans for a manually billed service that ends on `until` (local time, zone UTC).
  void planFor(const std::string& until) {
    const auto service = reminderService({{"id", "12"},
                                          {"location", "Tokyo"},
                                          {"paid_until", until},
                                          {"billing_mode", "manual"},
                                          {"auto_renew", false}});
    scheduler().refresh({.services = ActiveServiceList{service}});
    runPass();
  }
  // Moves the fake clock to `at` (after 2026-01-01T00:00:00Z, the fake wall clock's start).
  void advanceTo(std::chrono::system_clock::time_point at) {
    clock.advance(std::chrono::duration_cast<Duration>(at - clock.wallNow()));
    clock.runUntilIdle();
  }
  static std::chrono::system_clock::time_point utc(int day, int hour, int minute = 0) {
    // 2026-01-01T00:00:00Z
    return std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)) +
           std::chrono::hours(24 * (day - 1) + hour) + std::chrono::minutes(minute);
  }

  fake::FakePlatform platform;
  std::shared_ptr<fake::FakeNotifications> notes = std::make_shared<fake::FakeNotifications>();
  std::vector<std::pair<std::string, int64_t>> taps;
  TestModeSwitch::Force delivering{reminderDeliverySwitch, true};
};

TEST_F(ReminderDeliveryTest, AServiceAboutToEndShowsItsReminderAtItsTimeAndItsTapRenewsIt) {
  planFor("2026-01-03 00:00:00");
  // The day before, the day itself and the day after, each at 10:00.
  ASSERT_EQ(ReminderDelivery::instance().waiting().size(), 3u);
  advanceTo(utc(2, 9, 59));
  EXPECT_TRUE(notes->shown.empty()) << "not before its time";
  advanceTo(utc(2, 10));
  ASSERT_TRUE(until([&] { return notes->shown.size() == 1; }));
  const auto& shown = notes->shown[0];
  EXPECT_EQ(shown.title, tr("notif_renewal_title_tomorrow"));
  EXPECT_NE(shown.body.find("Tokyo"), std::string::npos) << shown.body;
  ASSERT_EQ(shown.details.actions.size(), 1u) << "a renewal reminder offers to pay";
  ASSERT_TRUE(until([&] { return !ReminderLog::items().value().empty(); }));
  EXPECT_EQ(ReminderLog::items().value()[0].category, ReminderCategory::renewal);

  // A click on the notice (its body or its pay action) hands the renewal target to the handler.
  notes->respond(shown.id);
  notes->respond(shown.id, shown.details.actions[0].key);
  ASSERT_EQ(taps.size(), 2u);
  for (const auto& [payload, id] : taps) {
    EXPECT_EQ(renewalServiceId(payload), std::optional<std::string>("12")) << payload;
    EXPECT_EQ(id, shown.id);
  }
  // Shown once: the next one waits for the end day.
  clock.advance(1h);
  EXPECT_EQ(notes->shown.size(), 1u);
  EXPECT_EQ(ReminderDelivery::instance().waiting().size(), 2u);
}

TEST_F(ReminderDeliveryTest, ARenewedServiceOrAnotherAccountTakesTheWaitingRemindersAway) {
  planFor("2026-01-03 00:00:00");
  ASSERT_FALSE(ReminderDelivery::instance().waiting().empty());
  // Renewed for a month: its next reminders are weeks away.
  planFor("2026-02-03 00:00:00");
  advanceTo(utc(4, 12));
  EXPECT_TRUE(notes->shown.empty());
  ASSERT_FALSE(ReminderDelivery::instance().waiting().empty());

  signIn("acc-2");
  ASSERT_TRUE(until([&] { return ReminderDelivery::instance().waiting().empty(); }));
  advanceTo(utc(40, 12));
  EXPECT_TRUE(notes->shown.empty()) << "nothing of the first account shows for the second";
}

}  // namespace
}  // namespace quelvo::testing

/*
 * Installs the real notification wiring and calls it through the seams that start-up, home,
 * settings, the blocked notice and checkout use, so a seam left unbound or bound to the wrong rule
 * fails here. The fixture clears the seams, binds them once with installNotifications, and clears
 * them again afterwards. Tests then act on one side, such as a sign-in or a saved setting, and
 * look at the other, such as a seam's answer or whether the scheduler is waiting. Much of this
 * depends on the signed-in account, so tests sign in before they capture a scope or expect a
 * planning pass.
 */
#include "composition/notifications_wiring.h"

#include "notifications_fixture.h"
#include "pages/home/home_listeners.h"
#include "pages/home/home_seams.h"
#include "pages/settings/settings_seams.h"
#include "services/checkout_action.h"
#include "services/notifications/reminder_account.h"
#include "services/notifications/reminder_log.h"
#include "services/notifications/reminder_scheduler.h"
#include "services/split_routing/blocked_notice_seams.h"
#include "services/startup/startup_seams.h"
#include "services/suspended_notice_dismissals.h"
#include "widgets/suspended_services/suspended_seams.h"

namespace quelvo::testing {
namespace {

class NotificationsWiringTest : public NotificationsTest {
 protected:
  void SetUp() override {
    NotificationsTest::SetUp();
    StartupSeams::resetForTest();
    SettingsSeams::resetForTest();
    BlockedNoticeSeams::resetForTest();
    ReminderLog::resetForTest();
    HomeSeams::resetForTest();
    HomeNoticeSeams::resetForTest();
    HomeListenerSeams::resetForTest();
    CheckoutActionSeams::resetForTest();
    SuspendedNoticeDismissals::resetForTest();
    ReminderScheduler::resetForTest();
    // Comes last, because a reset after it would remove the bindings it has just made.
    installNotifications();
  }
  void TearDown() override {
    // The seams are process-wide, so the bindings are removed before the base fixture takes away
    // the backend and the account state behind them.
    StartupSeams::resetForTest();
    SettingsSeams::resetForTest();
    BlockedNoticeSeams::resetForTest();
    HomeSeams::resetForTest();
    HomeNoticeSeams::resetForTest();
    HomeListenerSeams::resetForTest();
    CheckoutActionSeams::resetForTest();
    SuspendedNoticeDismissals::resetForTest();
    ReminderScheduler::resetForTest();
    NotificationsTest::TearDown();
  }
};

TEST_F(NotificationsWiringTest, TheStartUpReadsRenewalsAndRemindersThroughTheRealRules) {
  auto& s = startupSeams();
  // The id is the middle part of the payload, here "5". The other payload, "renew:0", yields no
  // id.
  EXPECT_EQ(s.renewalServiceId("service_renewal:5:autorenew"), std::optional<std::string>("5"));
  EXPECT_EQ(s.renewalServiceId("renew:0"), std::nullopt);
  EXPECT_FALSE(s.renewalWantsAutorenew({{"payload", "renew:5:autorenew"}}))
      << "only a service renewal payload asks for automatic renewal";
  EXPECT_TRUE(s.renewalWantsAutorenew({{"payload", "service_renewal:5:autorenew"}}));
  // The payload picks the action: "checkout:3" offers the checkout next to the text, "home" shows
  // the text alone.
  EXPECT_EQ(s.reminderTapAction(true, "checkout:3"), "showTextWithCheckout");
  EXPECT_EQ(s.reminderTapAction(true, "home"), "showText");
  EXPECT_TRUE(s.loggedReminders().empty());
}

TEST_F(NotificationsWiringTest, TheOwnerCaptureAndTheHubBadgeFollowTheSettings) {
  // Capturing works while signed out too, but that scope may not store anything.
  EXPECT_FALSE(blockedNoticeSeams().captureOwner().mayStore());
  signIn("acc-1");
  EXPECT_TRUE(blockedNoticeSeams().captureOwner().mayStore());
  int changes = 0;
  // Held in a variable so that the listener stays registered while the save below runs.
  auto watch = settingsSeams().notificationSettingsChanged.addListener([&] { ++changes; });
  NotificationSettings off;
  off.enabled = false;
  ASSERT_TRUE(await(NotificationSettingsStore::save(off, false)));
  // One save gives one notice, so the badge is not refreshed twice for the same change.
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(await(settingsSeams().notificationsEnabled()));
}

TEST_F(NotificationsWiringTest, HomeAndTheStartUpReachTheSchedulerAndTheDismissals) {
  // Turns reminder passes on for this test. The force ends with the scope.
  TestModeSwitch::Force passes(reminderPassesSwitch, true);
  signIn("acc-1");
  startupSeams().refreshReminders();
  EXPECT_TRUE(ReminderScheduler::instance().waiting());

  SuspendedService a, b;
  a.id = "40";
  b.id = "41";
  homeNoticeSeams().suspendedDismiss({a});
  EXPECT_EQ(homeNoticeSeams().suspendedVisible({a}).size(), 0u);
  // A dismissal does not filter service by service. With 40 dismissed, a list of 40 alone shows
  // nothing, but once 41 joins it both are shown again.
  EXPECT_EQ(homeNoticeSeams().suspendedVisible({a, b}).size(), 2u);
  int rebuilds = 0;
  // Registered after the dismissal above, so the count covers just the load that follows.
  Subscription watch = homeSeams().listenSuspendedNoticeDismissals([&] { ++rebuilds; });
  homeSeams().loadSuspendedNoticeDismissals();
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return SuspendedNoticeDismissals::instance().loaded();
  }));
  EXPECT_EQ(rebuilds, 1);

  signOut();
  // Without an account there is no pending checkout to offer, and the seam answers with nothing
  // instead of failing.
  EXPECT_EQ(await(checkoutActionSeams().resolvePendingCheckout()), std::nullopt);
}

TEST_F(NotificationsWiringTest, HomesServicesReachTheRemindersOnlyForTheAccountThatAsked) {
  TestModeSwitch::Force passes(reminderPassesSwitch, true);
  signIn("acc-1");
  // Stands for a service list that acc-1 requested and that arrives after the switch to acc-2.
  const ReminderAccountScope asked = ReminderAccount::capture();
  signIn("acc-2");
  // Signing in asks for a pass of its own. Without this reset the scheduler would already be
  // waiting, and the check after the stale list would prove nothing.
  ReminderScheduler::resetForTest();  // the sign-in's own request
  ASSERT_FALSE(ReminderScheduler::instance().waiting());
  homeSeams().reminderRefresh({}, asked);
  EXPECT_FALSE(ReminderScheduler::instance().waiting()) << "another account's list was planned";
  // The same empty list with a fresh scope is accepted, so the refusal above came from the scope
  // and not from the list.
  homeSeams().reminderRefresh({}, ReminderAccount::capture());
  EXPECT_TRUE(ReminderScheduler::instance().waiting());
}

}  // namespace
}  // namespace quelvo::testing

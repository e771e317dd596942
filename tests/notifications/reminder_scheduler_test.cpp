/*
 * Runs the reminder scheduler on a fake clock against a fake backend and checks when a pass
 * starts, what plan it leaves and which preferences of the signed-in owner it writes or removes. A
 * refresh only asks for a pass; the pass starts once a settle time has gone by without another
 * request. Tests therefore move the clock by hand where timing matters and call runPass() where
 * only the result counts. Clock steps are followed by until() wherever the outcome depends on a
 * request or on the pass ending. Services come either from the fake backend or directly through
 * the argument of refresh().
 */
#include "services/notifications/reminder_scheduler.h"

#include "reminder_fixture.h"
#include "services/notifications/push_permission_gate.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;
class ReminderSchedulerTest : public ReminderTest {
 protected:
  // Renewal reminders only: an automatically renewed service gets one, three days before expiry.
  void onlyRenewals() {
    NotificationSettings settings;
    settings.categories = {ReminderCategory::renewal};
    // Counted before the save, so the wait below ends on this save's own upload. A test that
    // counts uploads afterwards would otherwise pick up this one as well.
    const size_t puts = sent("PUT");
    ASSERT_TRUE(await(NotificationSettingsStore::save(settings, true)));
    ASSERT_TRUE(until([&] { return sent("PUT") > puts; }));
  }
};

TEST_F(ReminderSchedulerTest, ABurstOfRefreshesGivesOnePassTwoSecondsAfterTheLast) {
  signIn("acc-1");
  runPass();  // the sign-in's own pass
  // The baseline is read after the sign-in's pass, so the differences below belong to the burst
  // alone.
  const int64_t before = scheduler().passesStarted();
  // The calls fall at 0, 400, 800, 1200 and 1600 ms and the loop ends at 2000 ms. A wait counted
  // from the first call would already have started a pass here; counted from the last call, only
  // 400 ms have gone by.
  for (int i = 0; i < 5; ++i) {
    scheduler().refresh();
    clock.advance(400ms);
  }
  EXPECT_EQ(scheduler().passesStarted(), before);
  // 400 + 1599 = 1999 ms after the last call, one short of the limit.
  clock.advance(1599ms);
  EXPECT_EQ(scheduler().passesStarted(), before) << "2 s after the last call, not before";
  clock.advance(1ms);
  EXPECT_EQ(scheduler().passesStarted(), before + 1);
  ASSERT_TRUE(until([&] { return !scheduler().running(); }));
  EXPECT_FALSE(scheduler().waiting());
  // A long quiet stretch shows that the five calls were merged and no leftover timer starts a
  // second pass.
  clock.advance(10s);
  EXPECT_EQ(scheduler().passesStarted(), before + 1);
}

TEST_F(ReminderSchedulerTest, ARefreshDuringAPassGivesExactlyOneMoreAfterIt) {
  data->infoHangs = true;  // the pass waits 6 s for the account info
  signIn("acc-1");
  // The settle timer has to be running before the clock moves, or the advance would pass without
  // starting anything.
  ASSERT_TRUE(until([&] { return scheduler().waiting(); }));
  clock.advance(kReminderRefreshSettle);
  // The request's arrival shows that the pass has reached its wait for the account info and will
  // stay there until the clock moves on.
  ASSERT_TRUE(until([&] { return backend->requests("/account/info").size() == 1; }));
  ASSERT_TRUE(scheduler().running());
  const int64_t first = scheduler().passesStarted();
  scheduler().refresh();
  scheduler().refresh();
  clock.advance(kReminderRefreshSettle);  // fires while the pass still runs
  // A pass is never started beside a running one: the timer is spent, so waiting() is false, and
  // the request is only remembered until the pass ends.
  EXPECT_EQ(scheduler().passesStarted(), first);
  EXPECT_FALSE(scheduler().waiting());
  // The limit has been running since the pass asked for the info, and one settle time of it is
  // already used: 6 s - 2 s leaves 4 s.
  clock.advance(kReminderAccountInfoLimit - kReminderRefreshSettle);
  ASSERT_TRUE(until([&] { return !scheduler().running(); }));
  EXPECT_TRUE(scheduler().waiting()) << "the asked-for pass waits anew";
  // The remembered request gets a full settle time counted from the end of the first pass, not
  // from the two refresh() calls.
  clock.advance(kReminderRefreshSettle - 1ms);
  EXPECT_EQ(scheduler().passesStarted(), first);
  clock.advance(1ms);
  EXPECT_EQ(scheduler().passesStarted(), first + 1);
  // The account info still hangs, so the second pass must also be taken through its limit before
  // the scheduler can be checked for rest.
  ASSERT_TRUE(until([&] { return backend->requests("/account/info").size() == 2; }));
  clock.advance(kReminderAccountInfoLimit);
  ASSERT_TRUE(until([&] { return !scheduler().running(); }));
  EXPECT_FALSE(scheduler().waiting()) << "exactly one more";
}

TEST_F(ReminderSchedulerTest, InTheTestEnvironmentRefreshNeverStartsAPass) {
  // Set before the sign-in, because signing in asks for a pass by itself. That is why the count at
  // the end can be compared with 0 and not with a baseline.
  TestModeSwitch::Force off(reminderPassesSwitch, false);
  signIn("acc-1");
  scheduler().refresh();
  EXPECT_FALSE(scheduler().waiting());
  clock.advance(10s);
  EXPECT_EQ(scheduler().passesStarted(), 0);
}

TEST_F(ReminderSchedulerTest, FailedServicesPlanAsNoneAndAreAskedForAgain) {
  data->servicesDown = true;
  signIn("acc-1");
  ASSERT_TRUE(until([&] { return scheduler().waiting(); }));
  // An old plan is put in place so that the pass has to replace it; a pass that gave up on the
  // failed request would leave "old" behind.
  scheduler()._setPlan({PlannedNotification{.id = 7, .title = "old"}});
  runPass();
  ASSERT_FALSE(scheduler().plan().empty()) << "an account that never had a service: onboarding";
  for (const auto& r : scheduler().plan()) {
    EXPECT_EQ(r.category, ReminderCategory::onboarding);
    EXPECT_NE(r.title, "old");
  }
  // The failed read counts as having no service, so the time without one starts to run, yet
  // nothing claims that the account ever had one.
  EXPECT_TRUE(prefs().containsKey(ownerKey(kFirstSeenNoServiceKey)));
  EXPECT_FALSE(prefs().containsKey(ownerKey(kEverHadServiceKey)));

  // If the failure had been cached as an empty list, the second pass would use it and this count
  // would not grow.
  const size_t fetches = backend->requests("/services/active").size();
  scheduler().refresh();
  runPass();
  EXPECT_GT(backend->requests("/services/active").size(), fetches) << "nothing was cached";
}

TEST_F(ReminderSchedulerTest, SignOutDuringAPassEmptiesThePlanAndWritesNothingMore) {
  data->infoHangs = true;
  signIn("acc-1");
  ASSERT_TRUE(until([&] { return scheduler().waiting(); }));
  clock.advance(kReminderRefreshSettle);
  ASSERT_TRUE(until([&] { return backend->requests("/account/info").size() == 1; }));
  // The held pass has not made a plan yet, so one is set by hand to give the sign-out something to
  // empty.
  scheduler()._setPlan({PlannedNotification{.id = 7}});
  signOut();
  // Checked before the clock moves: the sign-out itself clears the plan and does not wait for the
  // running pass.
  EXPECT_TRUE(scheduler().plan().empty());
  // Ends the wait for the account info, so the old pass goes on after its account is gone and must
  // notice that.
  clock.advance(kReminderAccountInfoLimit);
  ASSERT_TRUE(until([&] { return !scheduler().running(); }));
  runPass();  // the signed-out pass asked for meanwhile
  // The interrupted pass and the signed-out one, nothing else.
  EXPECT_EQ(scheduler().passesStarted(), 2);
  EXPECT_TRUE(scheduler().plan().empty());
  for (const char* key : {kFirstSeenNoServiceKey, kBillingIssueSinceKey, kAccountCreatedAtKey})
    EXPECT_FALSE(prefs().containsKey(ownerKey(key))) << key;
  // The suspended services are asked for after the account info, so a pass that stops at the
  // sign-out never gets to them.
  EXPECT_TRUE(backend->requests("/services/suspended").empty());
}

TEST_F(ReminderSchedulerTest, ThePermissionIsAskedOnceWhenTheFirstReminderIsUnderAWeekAway) {
  struct Case {
    const char* expiry;  // the reminder fires three days before, at 10:00
    bool asked;
  };
  // The fixture's day is 2026-01-01. Expiry on the 12th gives a reminder on the 9th, more than
  // seven days off; expiry on the 10th gives one on the 7th, less than seven days off.
  for (const Case& c : {Case{"2026-01-12 00:00:00", false}, Case{"2026-01-10 00:00:00", true}}) {
    SCOPED_TRACE(c.expiry);
    // The permission gate and the saved settings remember that the question was asked, so each
    // case needs a new fixture. The test framework only makes one per test.
    TearDown();
    SetUp();
    signIn("acc-1");
    onlyRenewals();
    const auto service = reminderService(
        {{"id", "12"}, {"location", "Oslo"}, {"paid_until", c.expiry}, {"auto_renew", true}});
    // onlyRenewals() has waited for its own upload, so from here on a further PUT can only come
    // from the pass saving that it asked.
    const size_t puts = sent("PUT");
    scheduler().refresh({.services = ActiveServiceList{service}});
    runPass();
    ASSERT_EQ(scheduler().plan().size(), 1u);
    EXPECT_EQ(await(PushPermissionGate::instance().wasAsked()), c.asked);
    EXPECT_EQ(await(NotificationSettingsStore::load()).permissionRequested, c.asked);
    if (!c.asked) continue;
    ASSERT_TRUE(until([&] { return sent("PUT") == puts + 1; }));
    runPass();  // the saved settings ask for another pass, which asks nothing
    EXPECT_EQ(sent("PUT"), puts + 1);
  }
}

TEST_F(ReminderSchedulerTest, ABillingIssueTimeIsDroppedWhenItEndsAndStartsAnewWhenItReturns) {
  signIn("acc-1");
  onlyRenewals();
  // Both versions carry the same id, so the pass sees one service whose issue comes and goes, not
  // two services.
  auto withIssue = reminderService({{"id", "12"}, {"billing_issue", "card_declined"}});
  auto without = reminderService({{"id", "12"}});
  const std::string key = ownerKey(kBillingIssueSinceKey);
  scheduler().refresh({.services = ActiveServiceList{withIssue}});
  runPass();
  const auto first = prefs().getStringList(key);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->size(), 1u);
  // An entry is the service id, a bar and the time the issue was first seen. Only the day is
  // compared here.
  EXPECT_EQ(first->at(0).rfind("12|2026-01-01T", 0), 0u) << first->at(0);
  EXPECT_FALSE(scheduler().plan().empty());

  scheduler().refresh({.services = ActiveServiceList{without}});
  runPass();
  // With no issue left the key itself is removed; an empty list is not kept.
  EXPECT_FALSE(prefs().containsKey(key));

  // Without the jump a kept start time and a new one could be equal, and the comparison below
  // would prove nothing.
  clock.jumpWallClock(3h);
  scheduler().refresh({.services = ActiveServiceList{withIssue}});
  runPass();
  const auto again = prefs().getStringList(key);
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(again->size(), 1u);
  EXPECT_NE(again->at(0), first->at(0)) << "its time starts at this pass";
  const auto since = reminderBillingEntries(*again);
  ASSERT_TRUE(since.contains("12"));
  EXPECT_EQ(since.at("12").time, clock.wallNow()) << again->at(0);
}

TEST_F(ReminderSchedulerTest, APassKeepsTheOwnersMemoriesAndLeavesAnnouncementsOut) {
  data->info = {{"email", "a@b.cd"}, {"created_at", "2025-12-20T08:00:00Z"}};
  data->suspended = nlohmann::json::array(
      {{{"id", "40"}, {"location_name", "Warsaw"}, {"restore_until", "2026-01-20 23:59:59"}}});
  signIn("acc-1");
  const auto service = reminderService({{"id", "12"}, {"paid_until", "2026-02-01 00:00:00"}});
  // Only "39" is marked as announced, so the suspended "40" is new to this pass and would be the
  // one to announce.
  ASSERT_TRUE(await(prefs().setStringList(ownerKey(kSuspendedAnnouncedKey), {"39"})));
  scheduler().refresh({.services = ActiveServiceList{service}});
  runPass();
  EXPECT_EQ(prefs().getBool(ownerKey(kEverHadServiceKey)), std::optional<bool>(true));
  EXPECT_EQ(prefs().getString(ownerKey(kAccountCreatedAtKey)),
            std::optional<std::string>("2025-12-20T08:00:00.000Z"));
  EXPECT_FALSE(prefs().containsKey(ownerKey(kFirstSeenNoServiceKey)));
  ASSERT_FALSE(scheduler().plan().empty());
  // The plan holds reminders only; news about a suspended service must not appear among them.
  for (const auto& r : scheduler().plan()) EXPECT_NE(r.serverKey, "suspended_event");

  data->suspended = nlohmann::json::array();  // every suspended service came back
  scheduler().refresh();
  runPass();
  EXPECT_FALSE(prefs().containsKey(ownerKey(kSuspendedAnnouncedKey)));
  // Two passes but one request: the second takes the creation time from the preferences.
  EXPECT_EQ(backend->requests("/account/info").size(), 1u) << "the creation time is kept";
}

TEST_F(ReminderSchedulerTest, ClearingTheAccountStateForgetsTheOwnersKeysAndTheBreadcrumb) {
  signIn("acc-1");
  // The last key belongs to the owner but is not one of the scheduler's, so clearing must leave it
  // alone.
  for (const char* key : {kFirstSeenNoServiceKey, kEverHadServiceKey, kAccountCreatedAtKey,
                          kPendingCheckoutKey, "other.owned"}) {
    ASSERT_TRUE(await(prefs().setString(ownerKey(key), "x")));
  }
  scheduler()._setPlan({PlannedNotification{.id = 7}});
  await(scheduler().clearAccountState());
  EXPECT_TRUE(scheduler().plan().empty());
  for (const char* key :
       {kFirstSeenNoServiceKey, kEverHadServiceKey, kAccountCreatedAtKey, kPendingCheckoutKey})
    EXPECT_FALSE(prefs().containsKey(ownerKey(key))) << key;
  EXPECT_TRUE(prefs().containsKey(ownerKey("other.owned")));
  EXPECT_TRUE(scheduler().waiting());

  signOut();  // the owner is already gone: nothing of it changes, a pass only empties the notifier
  const auto ownerKeys = [&] {
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    for (const auto& key : prefs().getKeys())
      if (key.find(".owner.") != std::string::npos) out.emplace_back(key, prefs().getString(key));
    return out;
  };
  // Taken after the sign-out, so the comparison covers only what clearing and the pass that
  // follows do.
  const auto before = ownerKeys();
  await(scheduler().clearAccountState());
  runPass();
  EXPECT_EQ(ownerKeys(), before);
}

TEST_F(ReminderSchedulerTest, TheCheckoutHooksKeepAndForgetTheBreadcrumb) {
  signIn("acc-1");
  const CheckoutBreadcrumb crumb{.startedAt = clock.wallNow(), .kind = "web", .serviceId = "12"};
  await(scheduler().onCheckoutStarted(crumb));
  EXPECT_TRUE(scheduler().waiting());
  // The same captured scope is used for both loads, so the second one looks in the place where the
  // breadcrumb was found.
  const ReminderAccountScope scope = ReminderAccount::capture();
  EXPECT_EQ(await(CheckoutBreadcrumbStore::load(scope)), std::optional(crumb));
  await(scheduler().onCheckoutFinished());
  EXPECT_EQ(await(CheckoutBreadcrumbStore::load(scope)), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing

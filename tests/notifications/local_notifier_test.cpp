/*
 * Drives the notifier against a fake notification service and checks what is shown, what is
 * cancelled and which taps get through to the app's handler. Ids and payloads sort notices into
 * ordinary ones, reminders and blocked-site ones, and each kind has its own conditions. Reminders
 * are tied to the signed-in owner through a payload tag, a stored ledger of ids and a log of shown
 * rows; blocked-site notices go through hooks that keep their inventory. Handlers are registered
 * by init, which must succeed before anything is shown. Work that finishes in the background is
 * awaited by running the fake clock together with the main loop.
 */
#include "services/notifications/local_notifier.h"

#include "fake/fake_notifications.h"
#include "fake/fake_platform.h"
#include "localization/app_locale.h"
#include "notifications_fixture.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/state_error.h"
#include "services/notifications/reminder_log.h"
#include "services/startup/startup_seams.h"

namespace quelvo::testing {
namespace {

// The notifier, the reminder log and the startup seams are process-wide, so they are reset around
// each test. The fake service is registered in SetUp, before any test calls init.
class LocalNotifierTest : public NotificationsTest {
 protected:
  void SetUp() override {
    NotificationsTest::SetUp();
    ReminderLog::resetForTest();
    LocalNotifier::resetForTest();
    StartupSeams::resetForTest();
    platform.registry.provide<DesktopNotifications>(notes);
  }
  void TearDown() override {
    LocalNotifier::resetForTest();
    StartupSeams::resetForTest();
    NotificationsTest::TearDown();
  }
  LocalNotifier& notifier() { return LocalNotifier::instance(); }
  void initWithHandler() {
    await(notifier().init([this](std::string payload, std::optional<int64_t> id) {
      // A tap without an id is recorded as -1, which keeps it apart from real ids.
      taps.emplace_back(payload, id.value_or(-1));
    }));
  }

  fake::FakePlatform platform;
  std::shared_ptr<fake::FakeNotifications> notes = std::make_shared<fake::FakeNotifications>();
  std::vector<std::pair<std::string, int64_t>> taps;
};

TEST_F(LocalNotifierTest, ADefaultNoticeShowsAsHomeAndItsTapReachesTheHandler) {
  initWithHandler();
  EXPECT_EQ(notes->defaultActionLabel, "Open");
  await(notifier().showNow("Title", "Body"));
  ASSERT_EQ(notes->shown.size(), 1u);
  // A call with just a title and a body gets the id 42000 and the payload "home".
  EXPECT_EQ(notes->shown[0].id, 42000);
  EXPECT_EQ(notes->shown[0].payload, "home");
  EXPECT_TRUE(notes->shown[0].details.actions.empty());
  notes->respond(42000);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0], std::make_pair(std::string("home"), int64_t{42000}));
  // The service reports a close through the same callback as a tap, and the dismissed flag has to
  // keep it from the handler.
  notes->respond(42000, std::nullopt, /*dismissed=*/true);
  EXPECT_EQ(taps.size(), 1u) << "a close is no tap";
  EXPECT_EQ(notifier().checkPermission(), NotificationPermission::granted);
}

TEST_F(LocalNotifierTest, BlockedSiteIdsAndPayloadsFailAtOnce) {
  initWithHandler();
  // These are the two ends of the range kept for blocked-site notices. The neighbours 42999 and
  // 43064 are shown further down, so both bounds are inclusive.
  for (int id : {43000, 43063}) {
    auto refused = notifier().showNow("t", "b", id);
    // The refusal is ready without running the loop: the check comes before any initialisation or
    // call to the service.
    ASSERT_TRUE(refused.done()) << id;
    EXPECT_THROW(refused.get(), StateError);
  }
  // The id is an ordinary one here, so it is the kind inside the payload that causes the refusal.
  auto native =
      notifier().showNow("t", "b", 42000, std::nullopt, R"({"kind":"blocked_site_native_v1"})");
  EXPECT_TRUE(native.failed());
  await(notifier().showNow("t", "b", 42999));
  await(notifier().showNow("t", "b", 43064));
  EXPECT_EQ(notes->shown.size(), 2u);
}

TEST_F(LocalNotifierTest, RenewalPayloadsGetOnePayActionInTheNoticesLanguage) {
  initWithHandler();
  await(notifier().showNow("t", "b", 42001, std::string("de"), "service_renewal:5"));
  // "he" has no label of its own here and falls back to the English "Pay", while "de" gives
  // "Bezahlen".
  await(notifier().showNow("t", "b", 42002, std::string("he"), "renew:5"));
  await(notifier().showNow("t", "b", 42003, std::string("de"), "home"));
  ASSERT_EQ(notes->shown.size(), 3u);
  ASSERT_EQ(notes->shown[0].details.actions.size(), 1u);
  EXPECT_EQ(notes->shown[0].details.actions[0].label, "Bezahlen");
  // The action's key is the payload itself, so pressing the button carries the same target as
  // tapping the notice.
  EXPECT_EQ(notes->shown[0].details.actions[0].key, "service_renewal:5");
  EXPECT_EQ(notes->shown[1].details.actions[0].label, "Pay");
  EXPECT_TRUE(notes->shown[2].details.actions.empty());
}

TEST_F(LocalNotifierTest, ConcurrentInitsShareOneTaskAndARefusalIsTriedAgain) {
  std::vector<std::string> errors;
  // Captures reported errors so that the test can count them as well as see the exceptions.
  startupSeams().appError.replace([&](std::string, std::string where, std::string code) {
    errors.push_back(where + " " + code);
  });
  notes->initAnswer = false;
  int first = 0, second = 0;
  auto a = notifier().init([&](std::string, std::optional<int64_t>) { ++first; });
  auto b = notifier().init([&](std::string, std::optional<int64_t>) { ++second; });
  // Both callers hold the same underlying state, so one refusal fails them together and is
  // reported a single time.
  EXPECT_EQ(a.state(), b.state()) << "one task";
  EXPECT_THROW(await(b), StateError);
  EXPECT_EQ(errors,
            std::vector<std::string>{"LocalNotifier.init notification_initialization_failed"});
  // A show starts its own initialisation when none has succeeded, and the service still refuses
  // it.
  EXPECT_THROW(await(notifier().showNow("t", "b")), StateError)
      << "a show that cannot initialise fails";
  EXPECT_TRUE(notes->shown.empty());
  EXPECT_EQ(notifier().checkPermission(), NotificationPermission::unknown);

  notes->initAnswer = true;
  // The failed attempt is not remembered as final: this call asks the service again and succeeds.
  await(notifier().init([&](std::string, std::optional<int64_t>) { ++second; }));
  await(notifier().showNow("t", "b"));
  notes->respond(42000);
  // The tap goes to the handler given last; the one from the first call was replaced and never
  // runs.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(LocalNotifierTest, AnAccountChangeCancelsTheLedgersRemindersAndApplyRewritesIt) {
  // Only 41005 counts as a reminder id. 40999 and 42000 lie outside the range and "x" is no
  // number, so none of these three may be cancelled.
  const std::vector<std::string> ledger{"41005", "40999", "42000", "x"};
  Prefs::resetForTest({{kReminderOwnedIdsKey, ledger}});
  signIn("acc-1");
  initWithHandler();
  signIn("acc-2");
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return !notes->cancelled.empty();
  }));
  EXPECT_EQ(notes->cancelled, std::vector<int>{41005});
  // The ledger key is removed after the cancellations, so seeing a cancel does not yet mean that
  // the key is gone.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return !Prefs::current()->containsKey(kReminderOwnedIdsKey);
  }));

  LocalNotifier::resetForTest();
  Prefs::resetForTest({{kReminderOwnedIdsKey, ledger}});
  initWithHandler();
  // Applying an empty plan rewrites the same ledger without the three foreign entries and keeps
  // 41005.
  await(notifier().apply({}, ReminderAccount::capture()));
  EXPECT_EQ(Prefs::current()->getStringList(kReminderOwnedIdsKey),
            std::optional<std::vector<std::string>>({"41005"}));
}

TEST_F(LocalNotifierTest, AReminderShowNeedsAnOwnerAndIsLoggedUnderItsOwnersTag) {
  initWithHandler();
  await(notifier().showNow("R", "B", 41005, std::nullopt, "service_renewal:7"));
  EXPECT_TRUE(notes->shown.empty()) << "signed out: nothing shown, no failure";
  // The owner contains a slash and a space to show the encoding: "a/b c" becomes "a%2Fb%20c" in
  // the tag, so such characters cannot be confused with the tag's own syntax.
  signIn("a/b c");
  await(notifier().showNow("R", "B", 41005, std::nullopt, "service_renewal:7"));
  ASSERT_EQ(notes->shown.size(), 1u);
  EXPECT_EQ(notes->shown[0].payload, "reminder-owner:a%2Fb%20c|service_renewal:7");
  ASSERT_EQ(notes->shown[0].details.actions.size(), 1u);
  // The button carries the tagged payload too, so pressing it is subject to the same owner check
  // as tapping the notice.
  EXPECT_EQ(notes->shown[0].details.actions[0].key, notes->shown[0].payload);
  // The log row is written in the background after the show, so the test waits for it.
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return !ReminderLog::items().value().empty();
  }));
  const LoggedReminder& row = ReminderLog::items().value()[0];
  EXPECT_EQ(row.id, 41005);
  // A reminder shown through showNow is logged as reengagement even when its payload is a renewal.
  // The row keeps the payload without the owner tag.
  EXPECT_EQ(row.category, ReminderCategory::reengagement);
  EXPECT_EQ(row.payload, "service_renewal:7");
  EXPECT_EQ(Prefs::current()->getStringList(kReminderOwnedIdsKey),
            std::optional<std::vector<std::string>>({"41005"}));
}

TEST_F(LocalNotifierTest, TheZoneProbeAnswersNothingAfterTwoSecondsOrOnAFailure) {
  // This completer is never completed, so the answer can come only from the timeout: still waiting
  // at 1999 ms, empty at 2000 ms.
  auto slow = std::make_shared<Completer<std::optional<std::string>>>();
  auto waiting = LocalNotifier::localTimezoneName([slow] { return slow->future(); });
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_FALSE(waiting.done());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(await(waiting), std::nullopt);
  // The probe throws before it returns a task at all, and the caller still gets an empty answer
  // instead of the exception.
  EXPECT_EQ(await(LocalNotifier::localTimezoneName(
                []() -> Task<std::optional<std::string>> { throw StateError("no zone"); })),
            std::nullopt);
  EXPECT_EQ(await(LocalNotifier::localTimezoneName(
                [] { return readyTask(std::optional<std::string>("Europe/Berlin")); })),
            std::optional<std::string>("Europe/Berlin"));
}

TEST_F(LocalNotifierTest, ReminderTapsNeedTheOwnersTagAndAVisibleLoggedRow) {
  signIn("acc-1");
  initWithHandler();
  // The tap check looks the notice up in the log, so a matching row has to exist before the first
  // tap.
  ASSERT_TRUE(await(ReminderLog::recordShown(41005, ReminderCategory::renewal, "R", "B", "catalog",
                                             ReminderAccount::capture())));
  notifier()._dispatchTap("reminder-owner:acc-2|catalog", 41005, std::nullopt);
  EXPECT_TRUE(taps.empty()) << "another owner's tag";
  // The tag is right but the logged payload is "catalog", so owner and id alone are not enough.
  notifier()._dispatchTap("reminder-owner:acc-1|home", 41005, std::nullopt);
  EXPECT_TRUE(taps.empty()) << "no logged row with that payload";
  notifier()._dispatchTap("reminder-owner:acc-1|catalog", 41005, std::nullopt);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].first, "catalog");
  // Hiding the row turns the same tap, accepted a moment ago, into one that is ignored.
  ASSERT_TRUE(await(ReminderLog::setHidden(ReminderLog::items().value()[0], true)));
  notifier()._dispatchTap("reminder-owner:acc-1|catalog", 41005, std::nullopt);
  EXPECT_EQ(taps.size(), 1u) << "a hidden row";
}

TEST_F(LocalNotifierTest, BlockedTapsOpenTheFallbackPageOrReachTheCustody) {
  struct Case {
    std::string host;
    std::string link;
  };
  const std::string site = "https://" + EndpointConfig::current().mainSiteHosts().front();
  // Only a plain lower-case host with a dot is put into the link. An empty label, a missing dot, a
  // capital letter or a name of 254 characters (252 and ".b") still opens the page, but without
  // the host parameter.
  for (const Case& c : {Case{"a.b", site + "/blocked?host=a.b"}, Case{"a..b", site + "/blocked"},
                        Case{"ab", site + "/blocked"}, Case{"A.b", site + "/blocked"},
                        Case{std::string(252, 'a') + ".b", site + "/blocked"}}) {
    const std::string payload =
        nlohmann::json{{"kind", "blocked_site_fallback_v1"}, {"host", c.host}}.dump();
    EXPECT_EQ(LocalNotifier::blockedFallbackTarget(payload), c.link) << c.host;
  }
  int handled = 0;
  notifier().blockedHooks().handleTap = [&](std::string, int, std::optional<std::string>) {
    ++handled;
    return readyTask();
  };
  // An unknown action is dropped, while the explain button and a plain tap, which has no action,
  // both reach the hook. None of them reaches the ordinary handler.
  notifier()._dispatchTap("{}", 43001, std::string("other"));
  EXPECT_EQ(handled, 0);
  notifier()._dispatchTap("{}", 43001, std::string("quelvo_blocked_explain"));
  notifier()._dispatchTap("{}", 43001, std::nullopt);
  EXPECT_EQ(handled, 2);
  EXPECT_TRUE(taps.empty());
}

TEST_F(LocalNotifierTest, BlockedNoticesWithdrawTheLedgersInventoryFirstAndNeedACurrentOwner) {
  // Stands for the stored list of blocked-site notices still on screen; forgetting it empties the
  // list, as the real ledger would after a withdrawal.
  std::vector<int> inventory{43001, 43002};
  int forgotten = 0;
  auto& hooks = notifier().blockedHooks();
  hooks.inventory = [&] { return readyTask(inventory); };
  hooks.forgetInventory = [&] {
    ++forgotten;
    inventory.clear();
    return readyTask();
  };
  // Remembering succeeds but adds nothing to the list, so the test fills the inventory by hand
  // where it needs an entry.
  hooks.remember = [](BlockedOwnedNotice) { return readyTask(true); };
  const BlockedOwnedNotice notice{.id = 43005,
                                  .title = "Blocked",
                                  .body = "b",
                                  .actionTitle = "Why?",
                                  .payload = "{}",
                                  .ownerEpoch = "e1",
                                  .ownerCurrent = [] { return true; }};

  // Older notices are listed but cannot be cancelled before initialisation, so the new one is
  // refused rather than shown beside them.
  EXPECT_FALSE(await(notifier().showBlockedOwned(notice))) << "uninitialised with an inventory";
  EXPECT_TRUE(notes->shown.empty());
  EXPECT_TRUE(notes->cancelled.empty());

  initWithHandler();
  EXPECT_TRUE(await(notifier().showBlockedOwned(notice)));
  // The old ids are cancelled in list order and the inventory is forgotten once, which leaves the
  // new notice as the one on screen.
  EXPECT_EQ(notes->cancelled, (std::vector<int>{43001, 43002}));
  EXPECT_EQ(forgotten, 1);
  ASSERT_EQ(notes->shown.size(), 1u);
  EXPECT_EQ(notes->shown[0].id, 43005);
  ASSERT_EQ(notes->shown[0].details.actions.size(), 1u);
  EXPECT_EQ(notes->shown[0].details.actions[0].key, "quelvo_blocked_explain");
  EXPECT_EQ(notes->shown[0].details.actions[0].label, "Why?");

  inventory = {43005};
  // A foreign epoch still answers true, since there is nothing of that owner to withdraw, and the
  // listed notice stays.
  EXPECT_TRUE(await(notifier().withdrawBlockedOwner("e0")));
  EXPECT_EQ(notes->cancelled.size(), 2u) << "another custody's epoch withdraws nothing";
  EXPECT_TRUE(await(notifier().withdrawBlockedOwner("e1")));
  EXPECT_EQ(notes->cancelled, (std::vector<int>{43001, 43002, 43005}));

  // The owner is asked before the clear, after it, after remembering and after the show.
  int asked = 0;
  BlockedOwnedNotice leaving = notice;
  // The first three questions are answered with true and the fourth with false, so the owner
  // disappears only after the service was asked to show the notice.
  leaving.ownerCurrent = [&] { return ++asked < 4; };
  EXPECT_FALSE(await(notifier().showBlockedOwned(leaving))) << "the owner left during the show";
  EXPECT_EQ(asked, 4);
  // Puts the notice left by the failed show into the inventory, so the next show must cancel it
  // before its own.
  inventory = {43005};
  EXPECT_TRUE(await(notifier().showBlockedOwned(notice)));
  EXPECT_EQ(notes->cancelled.back(), 43005) << "the next notice withdraws the left one first";
}

TEST_F(LocalNotifierTest, TheFallbackTapOpensTheExternalBrowserAndLogsTheAnswer) {
  const std::string payload =
      nlohmann::json{{"kind", "blocked_site_fallback_v1"}, {"host", "a.b"}}.dump();
  // The browser's answer changes the logged result and nothing else: in both cases the page is
  // requested in the external browser.
  for (const bool answer : {true, false}) {
    platform.urls->launched.clear();
    platform.urls->modes.clear();
    platform.urls->answer = answer;
    // A new capture for each round keeps the lines of the first round from satisfying the second.
    LogCapture log;
    notifier()._dispatchTap(payload, 43002, std::nullopt);
    const std::string opened =
        std::string("LocalNotifier: /blocked opened=") + (answer ? "true" : "false");
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return log.contains(opened);
    })) << answer;
    ASSERT_EQ(platform.urls->modes, std::vector<UrlLaunchMode>{UrlLaunchMode::externalApplication});
    // The outbound opener resolves the site's host; the page and its host parameter stay.
    EXPECT_TRUE(platform.urls->launched.at(0).ends_with("/blocked?host=a.b"))
        << platform.urls->launched.at(0);
    EXPECT_TRUE(
        log.contains("LocalNotifier: blocked-site notice tapped (action default), "
                     "opening /blocked"));
  }
  // The fallback tap is handled inside the notifier, so the app's handler hears nothing of it.
  EXPECT_TRUE(taps.empty());
}

}  // namespace
}  // namespace quelvo::testing

// The trial's end notices (kinds, reminder times, texts, the permission answer), the tapped
// notice with its route stack, and the tray's trial lines.
#include "features/nopay/home/nopay_end_notices.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <limits>

#include "features/nopay/home/nopay_end_tap.h"
#include "features/nopay/home/nopay_tray_lines.h"
#include "features/nopay/screens/nopay_home_hooks.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/prefs/prefs.h"
#include "services/tray/trial_tray_provider.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

TEST(NopayEndNoticesTest, KindOfKnowsOnlyTheFiveKindsBehindThePrefix) {
  // The match is exact. An unknown kind, an empty one, a trailing space, another prefix and a
  // missing prefix each give no kind.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"nopay_end:warn", "warn"},
      {"nopay_end:end_keep", "end_keep"},
      {"nopay_end:end_extend", "end_extend"},
      {"nopay_end:remind_2h", "remind_2h"},
      {"nopay_end:remind_1d", "remind_1d"},
      {"nopay_end:expired", std::nullopt},
      {"nopay_end:", std::nullopt},
      {"nopay_end:warn ", std::nullopt},
      {"other:warn", std::nullopt},
      {"warn", std::nullopt},
  };
  for (const auto& [id, kind] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(NopayEndNotices::kindOf(id), kind);
  }
}

// Reminders are due by the clock on the user's wall, so expected times are built in the local time
// zone. The date must exist in the calendar, because GLib returns null for one that doesn't.
WallTime localTime(int y, int m, int d, int h, int min) {
  GDateTime* t = g_date_time_new_local(y, m, d, h, min, 0);
  const int64_t s = g_date_time_to_unix(t);
  // The GDateTime is owned here and is released once its seconds have been read.
  g_date_time_unref(t);
  return WallTime(std::chrono::seconds(s));
}

TEST(NopayEndNoticesTest, RemindersFallAnHourLaterOrAtTenTheNextMorning) {
  // Half an hour before midnight on a month's last day makes both reminders cross into the next
  // month. The daily one falls at 10:00, only ten and a half hours later, so it isn't a plain 24
  // hours. The other falls one hour later, at 00:30, despite its "2h" name.
  const WallTime lateOnTheLastDay = localTime(2026, 1, 31, 23, 30);
  EXPECT_EQ(nopayReminderDue("remind_1d", lateOnTheLastDay), localTime(2026, 2, 1, 10, 0));
  EXPECT_EQ(nopayReminderDue("remind_2h", lateOnTheLastDay), localTime(2026, 2, 1, 0, 30));
  // The next morning can also lie in the next year.
  EXPECT_EQ(nopayReminderDue("remind_1d", localTime(2026, 12, 31, 9, 0)),
            localTime(2027, 1, 1, 10, 0));
  NopayEndNotices notices;
  // With nothing planned yet, a fresh object has no due time to give.
  EXPECT_FALSE(notices.dueOf("remind_1d"));
}

TEST(NopayEndNoticesTest, TextsOfferTheBonusOrThePrice) {
  // With the bonus on offer the end notice speaks of the bonus, and the price goes only into the
  // warning.
  const NopayEndNoticeTexts extend = nopayEndNoticeTexts(true, std::string("4.99 a month"));
  EXPECT_EQ(extend.endKind, "end_extend");
  EXPECT_EQ(extend.endBody, tr("nopay.a.notify_end_extend_body"));
  EXPECT_EQ(extend.warnBody, "4.99 a month");
  // An empty price counts as no price, so both bodies fall back to their fixed texts.
  const NopayEndNoticeTexts keep = nopayEndNoticeTexts(false, std::string());
  EXPECT_EQ(keep.endKind, "end_keep");
  EXPECT_EQ(keep.endTitle, tr("nopay.a.notify_end_keep_title"));
  EXPECT_EQ(keep.endBody, tr("nopay.a.notify_end_body"));
  EXPECT_EQ(keep.warnBody, tr("nopay.a.notify_warn_body"));
  // Without a bonus, a price that is present takes the place of the end notice's body.
  EXPECT_EQ(nopayEndNoticeTexts(false, std::string("9.99")).endBody, "9.99");
}

// Stands in for the desktop's permission request: it counts the requests and can grant, refuse or
// fail.
struct CountingPort : LocalNopayNoticePort {
  int asked = 0;
  bool grant = true;
  bool fail = false;
  Task<bool> request() override {
    ++asked;
    // Because request is a coroutine, the exception is stored in its task and comes out where the
    // task is awaited, not at the call.
    if (fail) throw std::runtime_error("portal gone");
    co_return grant;
  }
};

TEST(NopayEndNoticesTest, AnAnswerRemembersTheTrialAndOnlyAYesAsksTheDesktop) {
  // Declared first so that the work started below runs on the fake clock and moves only when the
  // test runs it.
  ScopedFakeScheduler clock;
  Prefs::resetForTest();
  NopayEndNotices notices;
  auto port = std::make_shared<CountingPort>();
  notices.port = port;

  // A no is remembered as well: the trial's id is stored, but the port isn't asked.
  Task<bool> no = notices.answered(42, false);
  clock.runUntilIdle();
  ASSERT_TRUE(no.done());
  EXPECT_FALSE(no.get());
  EXPECT_EQ(port->asked, 0);
  EXPECT_EQ(Prefs::current()->getString(kNopayNotifyAskedKey), "42");

  // A yes for another trial replaces the stored id and reaches the port exactly once.
  Task<bool> yes = notices.answered(43, true);
  clock.runUntilIdle();
  ASSERT_TRUE(yes.done());
  EXPECT_TRUE(yes.get());
  EXPECT_EQ(port->asked, 1);
  EXPECT_EQ(Prefs::current()->getString(kNopayNotifyAskedKey), "43");

  // A failed request counts as refused.
  port->fail = true;
  // No trial id is given this time, so the stored "43" must survive the call.
  Task<bool> failed = notices.answered(std::nullopt, true);
  clock.runUntilIdle();
  ASSERT_TRUE(failed.done());
  EXPECT_FALSE(failed.get());
  EXPECT_EQ(Prefs::current()->getString(kNopayNotifyAskedKey), "43");
}

TEST(NopayEndNoticesTest, BackgroundTimeIsKeptFromTheFirstPause) {
  ScopedFakeScheduler clock;
  NopayEndNotices notices;
  // False means the app went to the background, true that it came back.
  notices.lifecycle(false);
  const auto since = notices.backgroundSince;
  ASSERT_TRUE(since);
  // Time has to pass between the two pauses; otherwise a start that was wrongly taken anew would
  // equal the first and go unnoticed.
  clock.advance(std::chrono::seconds(5));
  notices.lifecycle(false);
  EXPECT_EQ(notices.backgroundSince, since);
  // Coming back clears the start, so the next pause counts from its own moment.
  notices.lifecycle(true);
  EXPECT_FALSE(notices.backgroundSince);
}

// Runs a real root navigator with four named pages. NopayEndTap learns which pages are open only
// by watching it as an observer.
class NopayEndTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tap state and the watched routes are static, so they are cleared before and after each
    // test.
    NopayEndTap::resetForTest();
    NavigatorOptions o;
    o.root = true;
    o.observers = {&NopayEndTap::routes()};
    for (const char* name : {"/", "Subscription Page", "Nopay Ended Page", "Settings Page"}) {
      // The name is captured by value, since the builder runs long after the loop variable is
      // gone.
      o.routes[name] = [name](BuildContext&, const RouteSettings&) { return Text(name); };
    }
    t.pumpWidget(Navigator(std::move(o)));
  }
  void TearDown() override { NopayEndTap::resetForTest(); }
  void push(const std::string& name) {
    (void)rootNavigator()->pushNamedRaw(name);
    // Lets the page change finish, so that the next step sees a settled stack.
    t.pumpAndSettle();
  }

  WidgetTester t;
};

// The purchase page counts as open even when another page lies on top of it. The tap is then only
// kept as pending, and the stack stays as it was.
TEST_F(NopayEndTapTest, ATapDuringAPurchaseLeavesTheNavigatorAlone) {
  push("Subscription Page");
  push("Nopay Ended Page");
  NopayEndTap::tapped("warn");
  t.pumpAndSettle();
  EXPECT_TRUE(NopayEndTap::routeOpen());
  EXPECT_EQ(routeNames(t),
            (std::vector<std::string>{"/", "Subscription Page", "Nopay Ended Page"}));
  EXPECT_EQ(NopayEndTap::pending().value(), "warn");
  // Taking hands the kind over once: afterwards both the pending value and a second take are
  // empty.
  EXPECT_EQ(NopayEndTap::take(), "warn");
  EXPECT_FALSE(NopayEndTap::pending().value());
  EXPECT_FALSE(NopayEndTap::take());
}

TEST_F(NopayEndTapTest, OtherwiseTheRootNavigatorGoesBackToItsFirstPage) {
  push("Subscription Page");
  // Opens and closes the purchase page first, to prove that the observer forgets a popped route.
  rootNavigator()->pop();
  t.pumpAndSettle();
  push("Settings Page");
  push("Nopay Ended Page");
  // The closed purchase page no longer counts.
  NopayEndTap::tapped("end_keep");
  t.pumpAndSettle();
  EXPECT_FALSE(NopayEndTap::routeOpen());
  // With no purchase open, the tap removes both pages above the first one.
  EXPECT_EQ(routeNames(t), std::vector<std::string>{"/"});
  // A later tap replaces one nobody took.
  NopayEndTap::tapped("remind_1d");
  // "end_keep" was never taken, so only the newer kind comes out.
  EXPECT_EQ(NopayEndTap::take(), "remind_1d");
}

TEST_F(NopayEndTapTest, AReplacedPageTakesTheOldOnesPlace) {
  push("Settings Page");
  (void)rootNavigator()->pushReplacementNamed("Subscription Page");
  t.pumpAndSettle();
  NopayEndTap::tapped("warn");
  EXPECT_TRUE(NopayEndTap::routeOpen());
  // The replaced page must be dropped from the list: "/" and the purchase page make two, where a
  // missed replacement would leave three.
  EXPECT_EQ(NopayEndTap::routes().size(), 2u);
}

// Gives the tray tests a view with a fixed exit place, so that only the stage, the time left and
// the tunnel's look vary.
NopayHomeView trayView(NopayHomeStage stage, std::optional<int64_t> left,
                       NopayTunnelLook look = NopayTunnelLook::connected) {
  NopayHomeView v;
  v.stage = stage;
  v.tunnelLook = look;
  v.remainingSeconds = left;
  v.exitPlace = {"DE", "Germany", "Frankfurt"};
  return v;
}

// The status and the turn-off entry follow different rules. The entry needs only the running
// stage, while the status also needs a connected tunnel and time left.
TEST(NopayTrayLinesTest, StatusMinutesRoundUpOnlyWhileRunningConnected) {
  struct Case {
    NopayHomeStage stage;
    std::optional<int64_t> left;
    NopayTunnelLook look;
    std::optional<std::string> status;
    bool turnOff;
  };
  const std::string two = tr("nopay.a.tray_status", {{"minutes", "2"}});
  const std::string one = tr("nopay.a.tray_status", {{"minutes", "1"}});
  // The server's raw "remaining_s" at the integer's top: rounded up without wrapping round.
  const std::string most = tr("nopay.a.tray_status", {{"minutes", "153722867280912931"}});
  // 61 seconds round up to 2 minutes, 60 stay 1, and 0 gives no status at all. The largest value
  // is 9223372036854775807 = 60 * 153722867280912930 + 7, hence 153722867280912931; adding 59
  // before dividing would overflow.
  const std::vector<Case> cases{
      {NopayHomeStage::running, std::numeric_limits<int64_t>::max(), NopayTunnelLook::connected,
       most, true},
      {NopayHomeStage::running, 61, NopayTunnelLook::connected, two, true},
      {NopayHomeStage::running, 60, NopayTunnelLook::connected, one, true},
      {NopayHomeStage::running, 0, NopayTunnelLook::connected, std::nullopt, true},
      {NopayHomeStage::running, 300, NopayTunnelLook::connecting, std::nullopt, true},
      {NopayHomeStage::vpnOff, 300, NopayTunnelLook::idle, std::nullopt, false},
      {NopayHomeStage::picking, 300, NopayTunnelLook::connecting, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.stage) + " " + std::to_string(c.left.value_or(-1)));
    // A callback is passed in for every case, so a missing turn-off entry can only come from the
    // stage.
    const auto lines =
        nopayTrayLines(trayView(c.stage, c.left, c.look), [] { return readyTask(); });
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->status, c.status);
    EXPECT_EQ(static_cast<bool>(lines->turnOff), c.turnOff);
    EXPECT_EQ(lines->title, "QuelvoVPN KESTRIX");
    EXPECT_EQ(lines->location, "Germany \u00b7 Frankfurt");
  }
  // These stages give no lines at all, even with 300 seconds left and a connected tunnel.
  for (const NopayHomeStage stage : {NopayHomeStage::hidden, NopayHomeStage::offer,
                                     NopayHomeStage::failed, NopayHomeStage::returnWindow}) {
    EXPECT_FALSE(nopayTrayLines(trayView(stage, 300), {})) << toString(stage);
  }
}

TEST(NopayTrayLinesTest, TheEntryFollowsTheExitAndTheTrayGetsItsLines) {
  NopayHomeView v = trayView(NopayHomeStage::running, 61);
  // An entry place without a city is named by its country instead.
  v.entryPlace = NopayPlace{"FI", "Finland", ""};
  EXPECT_EQ(nopayTrayLines(v, {})->location,
            "Germany \u00b7 Frankfurt \u00b7 " + tr("nopay.a.row_entry", {{"city", "Finland"}}));
  v.entryPlace = NopayPlace{"FI", "Finland", "Helsinki"};
  // With the exit unknown, the entry stands alone and no separator is put before it.
  v.exitPlace = {};
  const TrialTrayLines tray = nopayTrialTrayLines(*nopayTrayLines(v, {}));
  EXPECT_EQ(tray.place, tr("nopay.a.row_entry", {{"city", "Helsinki"}}));
  EXPECT_EQ(tray.protocol, "QuelvoVPN KESTRIX");
  EXPECT_NE(tray.status, std::nullopt);
  // Neither place known yet: the tray keeps its own location line.
  v.entryPlace.reset();
  EXPECT_EQ(nopayTrayLines(v, {})->location, "");
  // The empty location turns into no value for the tray, which is different from an empty text.
  EXPECT_EQ(nopayTrialTrayLines(*nopayTrayLines(v, {})).place, std::nullopt);
}

// While the home hooks hold the slot, the tray reads the engine's current lines; cleared, none.
TEST(NopayTrayLinesTest, TheHooksSlotGivesTheTrayTheEnginesCurrentLines) {
  testing::FakeNopayEngine engine;
  engine.setView(trayView(NopayHomeStage::running, 61));
  // The slot keeps a function that returns the engine by reference, so the engine must outlive the
  // slot's use. That is why the slot is cleared before the test ends.
  nopayTrayProviderSlot().set([&engine]() -> NopayEngine& { return engine; });
  ASSERT_TRUE(TrialTrayProvider::installed());
  auto lines = TrialTrayProvider::lines();
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->protocol, "QuelvoVPN KESTRIX");
  ASSERT_TRUE(static_cast<bool>(lines->turnOff));
  // The view changes but the slot doesn't: the lines are worked out anew on each read, and the
  // offer stage has none.
  engine.setView(trayView(NopayHomeStage::offer, 61));
  EXPECT_FALSE(TrialTrayProvider::lines());
  nopayTrayProviderSlot().clear();
  EXPECT_FALSE(TrialTrayProvider::installed());
  // The provider is static state as well, so it is reset for the tests that follow.
  TrialTrayProvider::resetForTest();
}

}  // namespace
}  // namespace quelvo

// The VPN-open request: it waits for home's hook, selects, closes the pages above the first and
// removes its record; the tick limit and account changes keep the record for the next start.
#include "services/notifications/vpn_open_action.h"

#include <gtest/gtest.h>

#include "fakes/unsigned_jwt.h"
#include "foundation/scheduler.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/startup/startup_seams.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "utils/navigator_ready.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// Holds a hook that stands in for the home page, a mounted navigator and the list of ids the hook
// was asked to select.
class VpnOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    MyAPI::resetForTest();
    Prefs::resetForTest();
    VpnOpenAction::resetForTest();
    // The source returns the current value of the member on each call, so a test can enqueue first
    // and publish the hook later, as when home is built late.
    VpnOpenAction::hookSource() = [this] { return hook; };
    signIn("acc-1");
    t.pumpWidget(
        Navigator({.key = oskelNavigatorKey(),
                   .routes = {{"/", [](BuildContext&,
                                       const RouteSettings&) { return Widget(SizedBox(0, 0)); }}},
                   .root = true}));
    navigator = navigatorOfKey(oskelNavigatorKey());
    ASSERT_TRUE(navigator);
  }
  void TearDown() override {
    t.pumpWidget(SizedBox(0, 0));
    // Polling is reset before the source is cleared, and the source must be cleared because its
    // lambda points to this fixture.
    VpnOpenAction::resetForTest();
    VpnOpenAction::hookSource() = nullptr;
    MyAPI::resetForTest();
  }
  void signIn(const std::string& owner) {
    // The client id in the token becomes the owner written into the stored record.
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.clientId = owner, .sid = "s1"}));
    MyAPI::_raiseAccountRevision();
  }
  // The answer decides what follows a selection: true lets the request finish and remove its
  // record, false makes it ask again on the next tick.
  void publish(bool answer = true) {
    hook = VpnOpenHook{.fn = [this, answer](std::string id, AccountRequestScope,
                                            std::function<bool()>) -> Task<bool> {
                         selected.push_back(id);
                         return readyTask(answer);
                       },
                       .owner = &hook};
  }
  void run(const Task<void>& task) {
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    }));
    // The task may have ended in a failure, and get rethrows it so that the test sees it.
    task.get();
  }
  // One step is 500 ms, the polling interval: three ticks with a hook that answers false give
  // three selections.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) {
      clock.advance(std::chrono::milliseconds(500));
      clock.runUntilIdle();
    }
  }
  // Reads the raw record from the preferences, so the tests check the stored text itself and not
  // the state in memory.
  std::optional<std::string> stored() {
    Task<Prefs*> opening = Prefs::instance();
    EXPECT_TRUE(runMainLoopUntil([&] { return opening.done(); }));
    return opening.get()->getString(kPendingVpnOpenKey);
  }
  void pushPage() {
    (void)MyNavigator::pushToRightRaw(navigator->context(), "above", SizedBox(0, 0));
    t.pump(Duration(400));
  }

  ScopedFakeScheduler clock;
  WidgetTester t{&clock};
  NavigatorState* navigator = nullptr;
  VpnOpenHook hook;
  std::vector<std::string> selected;
};

TEST_F(VpnOpen, WaitsForHomeThenSelectsClosesThePagesAboveAndRemovesItsRecord) {
  pushPage();
  run(VpnOpenAction::enqueue("5"));
  EXPECT_EQ(stored(), R"({"id":"5","owner":"acc-1"})");
  // Five seconds pass without a hook; the request goes on waiting and selects nothing.
  ticks(10);
  EXPECT_TRUE(selected.empty());
  publish();
  ticks(1);
  EXPECT_EQ(selected, std::vector<std::string>{"5"});
  EXPECT_FALSE(stored());
  t.pump(Duration(400));
  EXPECT_EQ(navigator->routes().size(), 1u);
  // Further ticks must not select again, since success ended the polling along with the record.
  ticks(4);
  EXPECT_EQ(selected.size(), 1u);
}

TEST_F(VpnOpen, TheTickLimitKeepsTheRecordAndRestoreReenqueuesForTheSameOwnerOnly) {
  run(VpnOpenAction::enqueue("7"));
  // 61 ticks are 30.5 seconds, which is past the limit. The hook published afterwards finds no
  // live request, but the record is still stored.
  ticks(61);
  publish();
  ticks(3);
  EXPECT_TRUE(selected.empty());
  EXPECT_EQ(stored(), R"({"id":"7","owner":"acc-1"})");

  // The next start: nothing is live, only the stored record.
  VpnOpenAction::resetForTest();
  signIn("acc-2");
  // The record belongs to acc-1, so restoring as acc-2 starts nothing and must leave the record
  // for its owner.
  run(VpnOpenAction::restore());
  ticks(2);
  EXPECT_TRUE(selected.empty());

  signIn("acc-1");
  run(VpnOpenAction::restore());
  ticks(1);
  EXPECT_EQ(selected, std::vector<std::string>{"7"});
}

TEST_F(VpnOpen, WithoutAnOwnerNothingIsStoredAndPollingStillRuns) {
  // A token that names no owner: the request runs for it but leaves no record.
  MyAPI::_setAccessToken(fakes::makeUnsignedJwt({.sid = "s2"}));
  MyAPI::_raiseAccountRevision();
  // Makes sure the token really yields an empty owner, which is the condition this test depends
  // on.
  ASSERT_EQ(MyAPI::captureAccountRequestScope().owner(), "");
  publish(false);
  // With no owner there is nobody to file the record under, so the request lives in memory alone
  // and a restart would lose it.
  run(VpnOpenAction::enqueue("9"));
  EXPECT_FALSE(stored());
  ticks(3);
  EXPECT_EQ(selected.size(), 3u);
}

TEST_F(VpnOpen, ANewerRequestReplacesTheOlderAndAnAccountSwitchKeepsTheRecord) {
  run(VpnOpenAction::enqueue("5"));
  run(VpnOpenAction::enqueue("6"));
  EXPECT_EQ(stored(), R"({"id":"6","owner":"acc-1"})");
  publish(false);
  ticks(2);
  // Both ticks ask for "6", so the older request no longer polls beside the newer one.
  EXPECT_EQ(selected, (std::vector<std::string>{"6", "6"}));

  // Polling for acc-1 stops at the switch: the count stays at two, and the record waits for that
  // owner to return.
  signIn("acc-2");
  ticks(2);
  EXPECT_EQ(selected.size(), 2u);
  EXPECT_EQ(stored(), R"({"id":"6","owner":"acc-1"})");
}

TEST_F(VpnOpen, ARequestTakenOverByOneThatNeverStartsLeavesNoTimerRunning) {
  // The count is taken before the request, so timers that do not belong to it cannot disturb the
  // comparison.
  const size_t idle = clock.pendingTimers();
  run(VpnOpenAction::enqueue("5"));
  ASSERT_EQ(clock.pendingTimers(), idle + 1);
  // The newer request is accepted, then its guard fails before it is stored: it never polls.
  auto calls = std::make_shared<int>(0);
  // The guard answers true on its first call and false from the second on, so the request passes
  // the first check and fails a later one.
  run(VpnOpenAction::enqueue("6", std::nullopt, [calls] { return ++*calls == 1; }));
  // The older timer finds on its next tick that it was replaced and ends. Its record stays,
  // because "6" was never written over it.
  ticks(1);
  EXPECT_EQ(clock.pendingTimers(), idle);
  EXPECT_EQ(stored(), R"({"id":"5","owner":"acc-1"})");
}

TEST_F(VpnOpen, ABadRecordIsIgnoredAndAForeignRecordKeepsTheTimerRunning) {
  Task<Prefs*> opening = Prefs::instance();
  ASSERT_TRUE(runMainLoopUntil([&] { return opening.done(); }));
  Prefs* prefs = opening.get();
  // The record is well formed except for the extra key "x", and that alone makes restore ignore
  // it.
  Task<bool> bad = prefs->setString(kPendingVpnOpenKey, R"({"id":"5","owner":"acc-1","x":1})");
  ASSERT_TRUE(runMainLoopUntil([&] { return bad.done(); }));
  publish();
  run(VpnOpenAction::restore());
  ticks(2);
  EXPECT_TRUE(selected.empty());

  run(VpnOpenAction::enqueue("5"));
  // Swaps the stored record under a running request for "5". The hook succeeds, but the record now
  // names "8", so it is not removed and polling goes on.
  Task<bool> other = prefs->setString(kPendingVpnOpenKey, R"({"id":"8","owner":"acc-1"})");
  ASSERT_TRUE(runMainLoopUntil([&] { return other.done(); }));
  ticks(3);
  EXPECT_EQ(selected.size(), 3u);  // each success found another record: still polling
  EXPECT_EQ(stored(), R"({"id":"8","owner":"acc-1"})");
}

}  // namespace
}  // namespace quelvo::testing

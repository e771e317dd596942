// The start gate: splash, stuck report, recovery screen and its three actions.
#include "widgets/startup_gate.h"

#include <gmock/gmock.h>

#include "services/my_api/site_endpoint.h"
#include "services/startup/startup_steps.h"
#include "services/startup/startup_support_link.h"
#include "startup/startup_fixture.h"
#include "widgets/splash_screen.h"
#include "widgets/startup_recovery_screen.h"
#include "widgets/text.h"

namespace quelvo::startup_test {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// The step name is process-wide, and the gate's messages quote it. It turns to "done" before the
// task completes, so a report made while the sleep runs says "vpn list cache", and one made at the
// end says "done".
Task<void> startTaking(Duration d) {
  startupStepName() = "vpn list cache";
  co_await sleep(d);
  startupStepName() = "done";
}

class StartupGateTest : public StartupFixture {
 protected:
  // A gate whose start takes `length`; the gate's reports go through the real reporter.
  void mountGate(Duration length, std::function<Task<void>()> support = {}) {
    // The lambda captures nothing and reads this static when the gate calls it, so the length must
    // be set before the widget is pumped. A later mount in the same process overwrites it.
    static Duration startLength;
    startLength = length;
    tester.pumpWidget(MakeStartupGate({.startRoutine = [] { return startTaking(startLength); },
                                       .child = Text("the app", {.key = Key("gate-child")}),
                                       .stuckLimit = kStartupStuckLimit,
                                       .reporter = reportStartupGate,
                                       .supportOpener = std::move(support)}));
  }
  // Needs all three actions at once. A false result therefore means that at least one is absent,
  // not that the whole screen is.
  bool recoveryShown() const {
    return tester.exists(Key("startup-recovery-continue")) &&
           tester.exists(Key("startup-recovery-retry")) &&
           tester.exists(Key("startup-recovery-support"));
  }
  // `reports` is filled by the fixture's appError replacement and holds events from every source;
  // only those placed at "startup_gate" count here, in the order they arrived.
  std::vector<std::string> gateMessages() const {
    std::vector<std::string> out;
    for (const auto& r : reports)
      if (r.where == "startup_gate") out.push_back(r.message);
    return out;
  }
};

TEST_F(StartupGateTest, AQuickStartShowsTheSplashThenTheChildWithoutReports) {
  mountGate(5s);
  EXPECT_TRUE(tester.exists(Key("startup-splash")));
  tester.pump(5s);
  tester.pump();
  EXPECT_TRUE(tester.exists(Key("gate-child")));
  EXPECT_TRUE(gateMessages().empty());
}

TEST_F(StartupGateTest, ASlowStartIsReportedStuckAtEighteenSecondsThenRecovered) {
  mountGate(25s);
  // 17.9 s is just below the limit, and the next 100 ms land exactly on 18 s, so the two checks
  // pin the moment the screen appears.
  tester.pump(17900ms);
  EXPECT_FALSE(recoveryShown());
  tester.pump(100ms);
  EXPECT_TRUE(recoveryShown());
  EXPECT_THAT(gateMessages(), ElementsAre("startup_stuck step=vpn list cache waited_ms=18000"));
  // 18 s + 7 s = 25 s, the end of the start. The routine has already set its name to "done" by
  // then, which is why the recovered message differs in its step.
  tester.pump(7s);
  tester.pump();
  EXPECT_TRUE(tester.exists(Key("gate-child")));
  EXPECT_THAT(gateMessages(), ElementsAre("startup_stuck step=vpn list cache waited_ms=18000",
                                          "startup_recovered step=done waited_ms=25000"));
}

TEST_F(StartupGateTest, RetryWaitsAnotherLimitForTheSameRun) {
  mountGate(60s);
  // The limit passes at 18 s within this pump, so the recovery screen has been up for 2 s when
  // retry is tapped: stuck is reported at 18000, retry at 20000.
  tester.pump(20s);
  tester.tap(Key("startup-recovery-retry"));
  tester.pump();
  EXPECT_TRUE(tester.exists(Key("startup-splash")));
  tester.pump(17s);
  EXPECT_FALSE(recoveryShown());
  tester.pump(1s);  // 38 s: 18 s after the retry
  EXPECT_TRUE(recoveryShown());
  // Retry renews the limit but not the measured wait: the second stuck report says 38000, counted
  // from the mount, not 18000.
  EXPECT_THAT(gateMessages(), ElementsAre("startup_stuck step=vpn list cache waited_ms=18000",
                                          "startup_retry step=vpn list cache waited_ms=20000",
                                          "startup_stuck step=vpn list cache waited_ms=38000"));
}

TEST_F(StartupGateTest, ContinueShowsTheChildAtOnceAndNothingIsReportedLater) {
  mountGate(30s);
  tester.pump(18s);
  tester.tap(Key("startup-recovery-continue"));
  tester.pump();
  EXPECT_TRUE(tester.exists(Key("gate-child")));
  // Runs to 38 s, past the end of the start at 30 s and past a second limit at 36 s, so a late
  // recovered or stuck report would show up in the list.
  tester.pump(20s);
  EXPECT_THAT(gateMessages(), ElementsAre("startup_stuck step=vpn list cache waited_ms=18000",
                                          "startup_continue step=vpn list cache waited_ms=18000"));
}

// The co_return, though never reached, makes this a coroutine: the exception is kept in the task
// and surfaces when it is awaited. Without it the throw would leave the call itself.
Task<void> failingSupport() {
  throw std::runtime_error("no browser");
  co_return;
}

TEST_F(StartupGateTest, AFailingSupportOpenerLeavesTheRecoveryScreen) {
  mountGate(60s, [] { return failingSupport(); });
  tester.pump(18s);
  tester.tap(Key("startup-recovery-support"));
  tester.pump();
  EXPECT_TRUE(recoveryShown());
  EXPECT_EQ(gateMessages().back(), "startup_support step=vpn list cache waited_ms=18000");
}

Task<void> failingStart() {
  throw std::runtime_error("start broke");
  co_return;
}

// The start fails without a step name or any wait, and neither a stuck limit nor a support opener
// is passed, so the gate's own defaults apply.
TEST_F(StartupGateTest, AFailingStartStillShowsTheChild) {
  tester.pumpWidget(MakeStartupGate({.startRoutine = [] { return failingStart(); },
                                     .child = Text("the app", {.key = Key("gate-child")}),
                                     .reporter = reportStartupGate}));
  tester.pump();
  EXPECT_TRUE(tester.exists(Key("gate-child")));
}

TEST(StartupScreens, LogoSizesFollowTheWindow) {
  EXPECT_EQ(SplashScreen::logoSizeFor({400, 720}), 256);
  EXPECT_EQ(StartupRecoveryScreen::logoSizeFor({400, 720}), 128);
  EXPECT_EQ(SplashScreen::logoSizeFor({300, 500}), 256);
  EXPECT_EQ(StartupRecoveryScreen::logoSizeFor({300, 500}), 100);
}

TEST(StartupScreens, SupportAddressFollowsThePlatformLanguage) {
  // This test runs without the fixture, so it clears the endpoint state itself. The expected
  // addresses are built on the current site rather than on a fixed host.
  SiteEndpoint::resetForTest();
  const std::string site = SiteEndpoint::_current();
  // The language part decides, whatever follows it ("-Hans", "_RU") and whatever its case; "de"
  // gets the address without a language folder.
  EXPECT_EQ(startupSupportUri("zh-Hans"), site + "/cn/support");
  EXPECT_EQ(startupSupportUri("ru_RU"), site + "/ru/support");
  EXPECT_EQ(startupSupportUri("de"), site + "/support");
  EXPECT_EQ(startupSupportUri("RU"), site + "/ru/support");
}

}  // namespace
}  // namespace quelvo::startup_test

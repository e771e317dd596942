// Flow C's stage 2 with the live engine over the fake trial backend's ladder and the fake daemon,
// on the fake clock: a sign-in during stage 1, a sign-in from the gate after the end, and a
// resume the server refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/nopay_ladder_routes.h"
#include "features/nopay/flow_bc/nopay_bc_events.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_c/nopay_c_checks_page.h"
#include "features/nopay/flow_c/nopay_c_gate_page.h"
#include "features/nopay/home/nopay_live_engine.h"
#include "features/nopay/screens/nopay_flow_c.h"
#include "localization/translations.h"
#include "nopay_flow_c_fixture.h"
#include "support/nopay/nopay_test_runtime.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using std::chrono::seconds;

// The ladder is built from world's backend and trial, and the tester runs on world's clock, so
// world has to stay the first member. The home object comes before flow because the callbacks
// given to the flow point back into it.
class NopayFlowCStage2Test : public ::testing::Test {
 protected:
  static fakes::FakeNopayOptions options() {
    fakes::FakeNopayOptions o;
    o.flow = "C";
    o.minutes = 5;
    return o;
  }
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    // The ladder's routes are put in place before the runtime exists, so the engine meets them
    // from its first request.
    ladder.install();
    rt = std::make_unique<NopayTestRuntime>(world);
    stage = std::make_unique<FlowCStage>(tester);
    ASSERT_NE(stage->home, nullptr);
    // The callbacks look up onSignedIn when they are called, so a test may still replace it after
    // the flow is built. This default just refreshes the engine.
    home.onSignedIn = [this] { return e().refresh(true); };
    flow = std::make_shared<NopayFlowC>(e(), home.callbacks());
  }
  // The tree goes first because the pages report their disposal into the stage. The flow is
  // released before the runtime whose engine it was given.
  void TearDown() override {
    tester.pumpWidget(SizedBox(0, 0));
    tester.pump();
    stage.reset();
    flow.reset();
    rt.reset();
  }

  NopayLiveEngine& e() { return rt->engine(); }
  // Real I/O, due work and frames, moving the fake clock while the condition does not hold.
  bool until(const std::function<bool()>& condition, Duration step = Duration(10)) {
    return world.pumpMoving(
        [&] {
          tester.pump();
          drainMicrotasks();
          return condition();
        },
        seconds(900), step);
  }
  // The start is spawned and not awaited. Both conditions are needed: the engine can be running
  // before the page has been pushed.
  void startIntoTheDrive() {
    spawn(flow->startTapped(stage->ctx()), "start");
    ASSERT_TRUE(until([&] {
      return e().view().stage == NopayHomeStage::running &&
             stage->countOf(kNopayTestDrivePageRoute) == 1;
    }));
  }
  // Stage 1 runs out; answers the end the hooks would hand the flow.
  NopayEndInfo stageOneEnds() {
    // The larger step gets through the 300 seconds of stage 1 in fewer rounds. EXPECT is used
    // because ASSERT cannot return from a function with a value; a missing end then yields the
    // reason "none", which fails the caller's check.
    EXPECT_TRUE(until([&] { return e().view().end.has_value(); }, Duration(500)));
    return e().view().end.value_or(NopayEndInfo{.reason = "none"});
  }
  // After stage 2 comes flow A's keep prompt; "later" closes it and the operation ends.
  void closeTheKeepPrompt(const Task<void>& operation) {
    // The sheet must already be open. The operation stays pending behind it and finishes after the
    // pop, which is why callers wait for "done or sheet shown" first.
    ASSERT_TRUE(sheetShown(tester));
    const auto opened = rt->events->named("nopay_sheet_opened");
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back().value("sheet", ""), "last_minute");
    testNavigator(tester)->pop();
    ASSERT_TRUE(until([&] { return operation.done(); }));
  }
  size_t named(const std::string& event) { return rt->events->named(event).size(); }

  NopayTestWorld world{options()};
  // 300 seconds is the same length as the 5 minutes in options().
  fakes::FakeNopayLadder ladder{world.backend, *world.trial, {.stage1S = 300}};
  std::unique_ptr<NopayTestRuntime> rt;
  WidgetTester tester{&world.clock};
  FlowCHome home;
  std::unique_ptr<FlowCStage> stage;
  std::shared_ptr<NopayFlowC> flow;
};

TEST_F(NopayFlowCStage2Test, ASignInDuringStageOneGoesOnOnTheSameTestDrive) {
  startIntoTheDrive();
  ASSERT_TRUE(e().view().bc);
  EXPECT_EQ(e().view().bc->step, 1);
  // The grant has to come before the refresh, or the refresh would read a trial that is still in
  // stage 1.
  home.onSignedIn = [this] {
    ladder.grant();
    return e().refresh(true);
  };
  Task<void> signing = flow->signInForStage2(stage->ctx());
  ASSERT_TRUE(until([&] { return signing.done() || sheetShown(tester); }));
  EXPECT_EQ(home.auth, (std::vector<std::string>{"signUp"}));
  ASSERT_TRUE(e().view().bc);
  EXPECT_EQ(e().view().bc->step, 2);
  // 25 is the length of stage 2 in minutes. This is the text for a trial that goes on; the resume
  // from the gate uses another key.
  EXPECT_EQ(snackBarMessage(tester), npBcTr("c6_snack_more", {{"m", "25"}}));
  EXPECT_EQ(named("nopay_snackbar_shown"), 1u);
  EXPECT_EQ(stage->countOf(kNopayTestDrivePageRoute), 1u);
  // The session was still running, so stage 2 starts without asking the server to extend, and the
  // page count of one shows that no second test drive was stacked on the first.
  EXPECT_EQ(world.requests("/nopay/extend"), 0u);
  closeTheKeepPrompt(signing);
}

TEST_F(NopayFlowCStage2Test, TheGateAfterStageOneLeadsToStageTwoAndTheTestDriveAgain) {
  startIntoTheDrive();
  const NopayEndInfo end = stageOneEnds();
  EXPECT_EQ(end.reason, "expired");
  Task<void> ending = flow->showEnd(stage->ctx(), end);
  ASSERT_TRUE(until([&] { return tester.exists(Key("nopay-gate-email")); }));
  // The gate has taken the place of the test drive and does not lie on top of it.
  EXPECT_EQ(stage->routes(), (std::vector<std::string>{"/", kNopayGateRoute}));

  tester.tap(Key("nopay-gate-email"));
  ASSERT_TRUE(until([&] { return ending.done() || sheetShown(tester); }));
  // One tap leads through the whole chain: the end is marked as seen, the sign-in refreshes the
  // engine, and one extend makes the ladder active again.
  EXPECT_EQ(world.requests("/nopay/end-seen"), 1u);
  EXPECT_EQ(world.requests("/nopay/extend"), 1u);
  EXPECT_EQ(ladder.state(), "active");
  ASSERT_TRUE(e().view().bc);
  EXPECT_EQ(e().view().bc->step, 2);
  EXPECT_EQ(snackBarMessage(tester), npBcTr("c6_snack", {{"m", "25"}}));
  EXPECT_EQ(stage->countOf(kNopayTestDrivePageRoute), 1u);
  closeTheKeepPrompt(ending);
  EXPECT_EQ(stage->routes(), (std::vector<std::string>{"/", kNopayTestDrivePageRoute}));
  // The flag is down once the operation is over, so a later end can be shown.
  EXPECT_FALSE(flow->_endOpen);
}

TEST_F(NopayFlowCStage2Test, ARefusedResumeTellsItFailed) {
  startIntoTheDrive();
  const NopayEndInfo end = stageOneEnds();
  // Replaces the extend answer after stage 1 has ended, so the start and the expiry run as usual
  // and just the resume meets the 409.
  world.backend.on("POST", "/nopay/extend",
                   FakeResponse::refusal(409, "The bonus is gone", "wrong_state"));
  Task<void> ending = flow->showEnd(stage->ctx(), end);
  ASSERT_TRUE(until([&] { return tester.exists(Key("nopay-gate-email")); }));
  tester.tap(Key("nopay-gate-email"));
  ASSERT_TRUE(until([&] { return ending.done(); }));
  EXPECT_EQ(snackBarMessage(tester), npBcTr("stage2_failed"));
  // The failure text appears in the snack bar but is not recorded as nopay_snackbar_shown, and no
  // test drive page is opened.
  EXPECT_EQ(named("nopay_snackbar_shown"), 0u);
  EXPECT_EQ(stage->countOf(kNopayTestDrivePageRoute), 0u);
}

}  // namespace
}  // namespace quelvo::testing

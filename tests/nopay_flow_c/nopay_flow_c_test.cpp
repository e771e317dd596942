// Flow C's routing on the fake trial engine: the start without an offer check, the test drive,
// the gate or the ended page at an end, the card's change link and button, the silent warning.
#include "features/nopay/screens/nopay_flow_c.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "features/nopay/flow_bc/nopay_bc_ended_page.h"
#include "features/nopay/flow_bc/nopay_bc_kit.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_c/nopay_c_checks_page.h"
#include "features/nopay/flow_c/nopay_c_gate_page.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "nopay_flow_c_fixture.h"
#include "support/nopay/live_flow_engine.h"
#include "utils/app_routes.h"

namespace quelvo::testing {
namespace {

// The defaults describe a guest in a running stage 1 with the bonus still to be had and two
// switches left, so a row names just what differs from that.
struct ViewSpec {
  NopayHomeStage stage = NopayHomeStage::running;
  std::optional<int64_t> left;
  std::optional<int> step = 1;  // none: no B/C view
  bool signedIn = false;
  bool bonusAvailable = true;
  bool bonusGranted = false;
  bool stage2Open = false;
  std::vector<NopayChip> chips;
  int64_t switchesLeft = 2;
};

// Flow C with flow A's keep recorded (flow A's keep has tests of its own).
class KeepRecordingFlowC : public NopayFlowC {
 public:
  using NopayFlowC::NopayFlowC;
  // Records which variant was asked for and finishes at once, so no sheet or checkout opens in
  // these tests.
  Task<void> keep(NopayFlowContext, bool preferTrial, NpRegisterReason) override {
    kept.push_back(preferTrial ? "keep trial" : "keep");
    return readyTask();
  }
  std::vector<std::string> kept;
};

// The engine here is a fake whose view the test sets by hand. Nothing moves from stage to stage by
// itself: a test sets a view, calls the flow, then reads routes, events and engine calls.
class NopayFlowCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    // Drops any engine left in the global before this test's own is installed; TearDown resets it
    // again.
    Nopay::resetForTest();
    Nopay::setEngine(engine);
    stage = std::make_unique<FlowCStage>(tester);
    ASSERT_NE(stage->home, nullptr);
    // Proves that the factory answers flow C with a NopayFlowC. That object is dropped, and the
    // tests use the recording subclass below.
    ASSERT_TRUE(std::dynamic_pointer_cast<NopayFlowC>(
        nopayFlowFor(NopayFlow::c, *engine, home.callbacks())));
    flow = std::make_shared<KeepRecordingFlowC>(*engine, home.callbacks());
    // The same object seen as its base class. Data members are picked by static type, so
    // made->_starting reads flow A's flag and flow->_starting reads flow C's, although both have
    // one name.
    made = flow;
  }
  void TearDown() override {
    // The pages report to the stage until they are gone.
    tester.pumpWidget(SizedBox(0, 0));
    settle();
    stage.reset();
    Nopay::resetForTest();
  }

  // Microtasks run after the frames have settled and may change the tree once more, hence the last
  // pump.
  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }
  void setView(const ViewSpec& s) {
    NopayHomeView v;
    v.flow = NopayFlow::c;
    v.stage = s.stage;
    v.remainingSeconds = s.left;
    v.signedIn = s.signedIn;
    v.bonusAvailable = s.bonusAvailable;
    v.bonusGranted = s.bonusGranted;
    v.chips = s.chips;
    v.switchesLeft = s.switchesLeft;
    // With no step, v.bc stays null, which is how a view without the B/C part reaches the flow.
    if (s.step) {
      auto bc = std::make_shared<NopayBcView>();
      bc->flow = NopayFlow::c;
      bc->step = *s.step;
      bc->stage2Open = s.stage2Open;
      v.bc = bc;
    }
    engine->setView(v);
  }
  // Does not check that the task finished. An operation that waits on an open page is still
  // pending when this returns.
  void run(Task<void> task) {
    spawn(task, "flow c test");
    settle();
  }
  std::vector<NopayJson> events(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& e : engine->recorded.events)
      if (e.name == name) out.push_back(e.props);
    return out;
  }
  size_t callsOf(const std::string& prefix) const {
    size_t n = 0;
    // rfind with position 0 matches at the start of the string alone, so this is a prefix test.
    // The space in "start " keeps out calls whose names merely begin with the same letters.
    for (const auto& c : engine->calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  fake::FakePlatform platform;
  std::shared_ptr<LiveFlowEngine> engine = std::make_shared<LiveFlowEngine>();
  FlowCHome home;
  std::unique_ptr<FlowCStage> stage;
  std::shared_ptr<NopayFlowA> made;
  std::shared_ptr<KeepRecordingFlowC> flow;
};

TEST_F(NopayFlowCTest, AStartRunsOnceWithoutAnOfferCheckAndReachesTheTestDrive) {
  setView({.stage = NopayHomeStage::offer, .step = 0});
  // A gated engine holds the start open until the test completes gates[0], which leaves room for
  // the second tap.
  engine->gated = true;
  spawn(flow->startTapped(stage->ctx()), "first");
  spawn(flow->startTapped(stage->ctx(), NpTarget::ring), "second");
  settle();
  EXPECT_EQ(callsOf("start "), 1u);
  EXPECT_EQ(callsOf("ensureOffer"), 0u);
  EXPECT_TRUE(flow->_starting);
  EXPECT_FALSE(made->_starting);  // flow A's own flag is not flow C's
  // The second tap came from the ring, so a single event with target "start" shows that it was
  // dropped before anything was recorded.
  ASSERT_EQ(events("nopay_tap").size(), 1u);
  EXPECT_EQ(events("nopay_tap")[0]["target"], "start");
  EXPECT_EQ(events("nopay_disclosure_shown").size(), 1u);
  EXPECT_EQ(events("nopay_disclosure_accepted").size(), 1u);

  // Lets the held start finish; the flag falls and the test drive opens.
  engine->gates[0].complete(engine->startResult);
  settle();
  EXPECT_FALSE(flow->_starting);
  EXPECT_EQ(stage->routes(), (std::vector<std::string>{"/", kNopayTestDrivePageRoute}));
  // Flow A's screen event of a connected start is not flow C's.
  for (const NopayJson& shown : events("nopay_screen_shown"))
    EXPECT_EQ(shown.value("screen", "").rfind("A4", 0), std::string::npos) << shown.dump();
}

// A flag left up by the error would block later starts, since a start is ignored while another one
// is under way.
TEST_F(NopayFlowCTest, AStartThatThrowsClearsTheFlag) {
  setView({.stage = NopayHomeStage::offer, .step = 0});
  engine->throwOnStart = true;
  Task<void> starting = flow->startTapped(stage->ctx());
  settle();
  ASSERT_TRUE(starting.done());
  // get() rethrows what the engine threw, so the error reaches the caller and is not swallowed.
  EXPECT_THROW(starting.get(), std::runtime_error);
  EXPECT_FALSE(flow->_starting);
  engine->throwOnStart = false;
  run(flow->startTapped(stage->ctx()));
  // Two calls: the one that threw and the one that went through.
  EXPECT_EQ(callsOf("start "), 2u);
}

TEST_F(NopayFlowCTest, TwoDriveOpeningsShowOnePage) {
  setView({});
  spawn(flow->openDrive(stage->ctx()), "one");
  spawn(flow->openDrive(stage->ctx()), "two");
  settle();
  EXPECT_EQ(stage->countOf(kNopayTestDrivePageRoute), 1u);
  // Once it is popped, the next opening shows it again.
  ASSERT_TRUE(completeRoute(tester, kNopayTestDrivePageRoute));
  // The flow holds the route weakly, so popping the page is enough to allow the next opening and
  // nothing has to be reset.
  EXPECT_TRUE(flow->_driveRoute.expired());
  run(flow->openDrive(stage->ctx()));
  EXPECT_EQ(stage->countOf(kNopayTestDrivePageRoute), 1u);
}

TEST_F(NopayFlowCTest, TheDrivePagesActionsRunWithItsOwnContext) {
  setView({});
  run(flow->openDrive(stage->ctx()));
  ASSERT_NE(stage->drive, nullptr);
  ASSERT_TRUE(stage->driveActions.signIn);
  run(stage->driveActions.signIn(NopayFlowContext::of(*stage->drive)));
  EXPECT_EQ(home.auth, (std::vector<std::string>{"signUp"}));
  ASSERT_EQ(events("nopay_register_shown").size(), 1u);
  EXPECT_EQ(events("nopay_register_shown")[0]["reason"], "bonus");
  run(stage->driveActions.keep(NopayFlowContext::of(*stage->drive)));
  EXPECT_EQ(flow->kept, (std::vector<std::string>{"keep"}));
}

struct EndCase {
  const char* name;
  const char* reason;
  ViewSpec view;
  bool gate;
};

// The gate needs four things together: a guest, step 1, the reason "expired" and an available
// bonus. The first row has them all and the others each break one, the last by having no B/C view
// to read a step from.
TEST_F(NopayFlowCTest, AnEndShowsTheGateOnlyForAGuestWhoseStageOneExpiredWithTheBonusOpen) {
  const ViewSpec ended{.stage = NopayHomeStage::returnWindow};
  const std::vector<EndCase> cases = {
      {"guest, expired, bonus open", "expired", ended, true},
      {"no bonus",
       "expired",
       {.stage = NopayHomeStage::returnWindow, .bonusAvailable = false},
       false},
      {"signed in", "expired", {.stage = NopayHomeStage::returnWindow, .signedIn = true}, false},
      {"stopped", "stopped", ended, false},
      {"stage 2", "expired", {.stage = NopayHomeStage::returnWindow, .step = 2}, false},
      {"no B/C view",
       "expired",
       {.stage = NopayHomeStage::returnWindow, .step = std::nullopt},
       false},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The stage outlives the rows, so an end recorded by an earlier row would otherwise count for
    // this one.
    stage->endedWith.reset();
    setView({});
    // Each row begins with the test drive open, so the route check below also proves that the end
    // takes that page away.
    run(flow->openDrive(stage->ctx()));
    ASSERT_EQ(stage->countOf(kNopayTestDrivePageRoute), 1u);
    setView(c.view);
    spawn(flow->showEnd(stage->ctx(), {.reason = c.reason}), "end");
    // A second end while the first is open does nothing.
    spawn(flow->showEnd(stage->ctx(), {.reason = c.reason}), "second end");
    settle();
    const std::string shown = c.gate ? kNopayGateRoute : kNopayEndedRoute;
    EXPECT_EQ(stage->routes(), (std::vector<std::string>{"/", shown}));
    EXPECT_EQ(stage->endedWith.has_value(), !c.gate);
    // The flag stays up for as long as the page is open, which is what turns the second showEnd
    // into nothing.
    EXPECT_TRUE(flow->_endOpen);
    ASSERT_TRUE(completeRoute(tester, shown));
    EXPECT_FALSE(flow->_endOpen);
  }
}

struct EndedAnswer {
  const char* answer;
  std::vector<std::string> kept;
};

// "keep" and "card_trial" both lead to the keep, the latter with preferTrial set. "bonus" and
// "closed" lead to none, and all four mark the end as seen.
TEST_F(NopayFlowCTest, TheEndedPagesAnswers) {
  const std::vector<EndedAnswer> answers = {
      {"bonus", {}},
      {"keep", {"keep"}},
      {"card_trial", {"keep trial"}},
      {"closed", {}},
  };
  for (const EndedAnswer& a : answers) {
    SCOPED_TRACE(a.answer);
    setView({.stage = NopayHomeStage::returnWindow, .signedIn = true});
    run(flow->showEnd(stage->ctx(), {.reason = "expired"}));
    ASSERT_EQ(stage->routes(), (std::vector<std::string>{"/", kNopayEndedRoute}));
    // Cleared after the page is up, so the list compared below holds just what the answer caused.
    engine->calls.clear();
    flow->kept.clear();
    // The answer is wrapped as a std::string because std::any remembers the exact type, and a
    // const char* would be a different one.
    ASSERT_TRUE(completeRoute(tester, kNopayEndedRoute, std::any(std::string(a.answer))));
    settle();
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"endSeen"}));
    EXPECT_EQ(flow->kept, a.kept);
    EXPECT_FALSE(flow->_endOpen);
    EXPECT_EQ(stage->routes(), (std::vector<std::string>{"/"}));
  }
}

// One way out of the gate: the widget tapped, the auth and keep calls it should lead to, and the
// names under which it is recorded.
struct GateCase {
  const char* key;
  std::vector<std::string> auth;
  std::vector<std::string> kept;
  std::string method;  // "" for no auth attempt
  const char* action;
};

// Closing the gate counts as "later". The two sign-in choices share the action "signin" and differ
// in the attempt's method.
TEST_F(NopayFlowCTest, TheGatesChoiceLeadsToItsSignIn) {
  const std::vector<GateCase> cases = {
      {"nopay-gate-email", {"signUp"}, {}, "email_signup", "signin"},
      {"nopay-gate-google", {"google"}, {}, "google", "signin"},
      {"nopay-gate-keep", {}, {"keep"}, "", "keep"},
      {"nopay-gate-later", {}, {}, "", "later"},
      {kNopayBcCloseKey, {}, {}, "", "later"},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.key);
    home.auth.clear();
    flow->kept.clear();
    // Events pile up in the engine, so they are cleared to keep the counts below to one row.
    engine->recorded.events.clear();
    setView({.stage = NopayHomeStage::returnWindow});
    Task<void> ending = flow->showEnd(stage->ctx(), {.reason = "expired"});
    settle();
    ASSERT_TRUE(tester.exists(Key(c.key)));
    tester.tap(Key(c.key));
    settle();
    ASSERT_TRUE(ending.done());
    EXPECT_EQ(home.auth, c.auth);
    EXPECT_EQ(flow->kept, c.kept);
    ASSERT_EQ(events("nopay_gate_action").size(), 1u);
    EXPECT_EQ(events("nopay_gate_action")[0]["action"], c.action);
    const auto attempts = events("nopay_auth_attempt");
    ASSERT_EQ(attempts.size(), c.method.empty() ? 0u : 1u);
    if (!c.method.empty()) {
      EXPECT_EQ(attempts[0]["method"], c.method);
      ASSERT_EQ(events("nopay_register_shown").size(), 2u);  // the gate's and the sign-in's
      EXPECT_EQ(events("nopay_register_shown")[1]["reason"], "bonus");
    }
    EXPECT_EQ(callsOf("endSeen"), 1u);
    // Resets the count for the next row, which expects exactly one endSeen again.
    engine->calls.clear();
    EXPECT_EQ(stage->routes(), (std::vector<std::string>{"/"}));
  }
}

// No end is being shown here: stage2Open in the view is what sends a guest's card button to the
// gate.
TEST_F(NopayFlowCTest, TheCardsButtonShowsTheGateWhileStageTwoIsOpenForAGuest) {
  setView({.stage = NopayHomeStage::returnWindow, .stage2Open = true});
  run(flow->ctaTapped(stage->ctx()));
  EXPECT_EQ(stage->routes(), (std::vector<std::string>{"/", kNopayGateRoute}));
  ASSERT_FALSE(events("nopay_tap").empty());
  EXPECT_EQ(events("nopay_tap")[0]["target"], "card");
  // Closes the gate without a choice, so the second half starts from the home page.
  ASSERT_TRUE(completeRoute(tester, kNopayGateRoute));

  // Signed in, the same button is flow A's keep.
  setView({.stage = NopayHomeStage::returnWindow, .signedIn = true, .stage2Open = true});
  run(flow->ctaTapped(stage->ctx()));
  EXPECT_EQ(stage->routes(), (std::vector<std::string>{"/"}));
  EXPECT_EQ(flow->kept, (std::vector<std::string>{"keep"}));
}

// One view and what the link should do with it. An empty leftSec means that the event must not
// carry left_sec at all.
struct ChangeCase {
  const char* name;
  ViewSpec view;
  const char* target;
  std::optional<int64_t> leftSec;
  const char* route;  // pushed on the home page; "" for none
  std::vector<std::string> auth;
};

// A failed check with a switch left goes first, even at 90 seconds. With no switch left, a guest
// in stage 1 at 90 seconds is sent to sign up. At 121 seconds, in stage 2 or signed in, the link
// opens the test drive.
TEST_F(NopayFlowCTest, TheChangeLinkChoosesBetweenChangeSignUpAndTheTestDrive) {
  const std::vector<NopayChip> failed = {{NopayCheckCategory::video, NopayChipState::failed}};
  const std::vector<ChangeCase> cases = {
      {"a failed check, one switch left",
       {.left = 90, .chips = failed, .switchesLeft = 1},
       "change_country_link",
       std::nullopt,
       "Nopay Change Location Page",
       {}},
      {"no switch left, 90 s of stage 1",
       {.left = 90, .chips = failed, .switchesLeft = 0},
       "bonus_hint",
       90,
       "",
       {"signUp"}},
      {"121 s left", {.left = 121}, "card", 121, kNopayTestDrivePageRoute, {}},
      {"90 s in stage 2", {.left = 90, .step = 2}, "card", 90, kNopayTestDrivePageRoute, {}},
      {"90 s signed in", {.left = 90, .signedIn = true}, "card", 90, kNopayTestDrivePageRoute, {}},
  };
  for (const ChangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    home.auth.clear();
    engine->recorded.events.clear();
    setView(c.view);
    spawn(flow->changeCountry(stage->ctx()), "change");
    settle();
    const auto taps = events("nopay_tap");
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0]["target"], c.target);
    if (c.leftSec) {
      EXPECT_EQ(taps[0]["left_sec"], *c.leftSec);
    } else {
      // Checks that the key is absent, not that it is null or zero.
      EXPECT_FALSE(taps[0].contains("left_sec"));
    }
    EXPECT_EQ(home.auth, c.auth);
    // *c.route reads the first character, which is the terminator for "", so an empty route means
    // that nothing is pushed on the home page.
    const std::vector<std::string> want =
        *c.route ? std::vector<std::string>{"/", c.route} : std::vector<std::string>{"/"};
    EXPECT_EQ(stage->routes(), want);
    // Takes off whatever the row pushed, so the next one starts with the home page alone.
    testNavigator(tester)->popUntilFirst();
    settle();
  }
}

TEST_F(NopayFlowCTest, AWarningForAGuestInStageOneShowsNothingAndOnceGrantedFlowAsSheet) {
  // A missing B/C view is treated like stage 1: the warning stays silent in both, with no event
  // and no sheet.
  for (const ViewSpec& v : {ViewSpec{.left = 60}, ViewSpec{.left = 60, .step = std::nullopt}}) {
    setView(v);
    engine->recorded.events.clear();
    run(flow->warning(stage->ctx(), 60));
    EXPECT_TRUE(engine->recorded.events.empty());
    EXPECT_FALSE(sheetShown(tester));
  }
  // The step is still 1 here, so it is the grant alone that brings the sheet back.
  setView({.left = 60, .bonusGranted = true});
  spawn(flow->warning(stage->ctx(), 60), "granted warning");
  settle();
  EXPECT_TRUE(sheetShown(tester));
  EXPECT_TRUE(made->_sheetOpen);  // flow A's own flag
  ASSERT_FALSE(events("nopay_sheet_opened").empty());
  EXPECT_EQ(events("nopay_sheet_opened")[0]["sheet"], "last_minute");
  // Closes the sheet so that the warning can finish before the fixture is taken down.
  testNavigator(tester)->pop();
  settle();
}

}  // namespace
}  // namespace quelvo::testing

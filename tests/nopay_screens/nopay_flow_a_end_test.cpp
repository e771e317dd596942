// Flow A's end on the fake engine with scripted keep-flow sheets: which warnings show the
// last-minute sheet (and the bonus prompt once), the answers, the keep prompt after a bonus
// sign-in, the ended page with its actions and the end marked seen, and keep on a desktop or a TV.
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "features/nopay/screens/nopay_ended_page.h"
#include "features/nopay/screens/nopay_flow.h"
#include "features/nopay/screens/nopay_last_minute_sheet.h"
#include "features/nopay/ui/nopay_tr.h"
#include "nopay_screens_fixture.h"
#include "services/my_api/my_api.h"
#include "utils/app_routes.h"
#include "utils/tv_device.h"
#include "widgets/trial_home_hooks.h"

namespace quelvo::testing {
namespace {

// A fake engine whose end-seen call waits for the test when gated.
class EndSeenEngine : public FakeNopayEngine {
 public:
  // While false, endSeen finishes at once. While true, each call parks until the test completes
  // its entry in seen, so a test can see whether the flow waits for it.
  bool gated = false;
  // Holds one completer per gated call, in call order, so a test picks the call to finish by
  // index. Ungated calls add nothing here.
  std::vector<Completer<void>> seen;
  Task<void> endSeen() override {
    // Recorded before the gate is looked at, so called("endSeen") is true even while the call is
    // still pending.
    calls.push_back("endSeen");
    if (!gated) return readyTask();
    seen.emplace_back();
    return seen.back().future();
  }
};

// What the scripted keep-flow sheets saw.
struct EndScript {
  // The wire names of the reasons the sign-in sheet was opened with, in order. An empty list means
  // that the sheet never came up.
  std::vector<std::string> signinReasons;
  bool signInOnSheet = false;  // the sign-in sheet signs the user in (the view says so)
  int otherAccount = 0;
  // Not owned: it points into the fixture's engine, and scriptedSignin follows it only when
  // signInOnSheet is set.
  EndSeenEngine* engine = nullptr;
};
// The scripts are plain functions that capture nothing, so they reach the running test's EndScript
// through this pointer. It is valid from SetUp until TearDown clears it.
EndScript* endScript = nullptr;

// Stands in for the sign-in sheet. The answer is an empty choice whether or not the user signed
// in, so the engine's view is the only sign of a sign-in that the flow gets from here.
Task<std::optional<NopaySigninChoice>> scriptedSignin(BuildContext&, NopayEngine&,
                                                      std::shared_ptr<const NopaySigninCopy>,
                                                      NpRegisterReason reason) {
  endScript->signinReasons.emplace_back(nopayWire(reason));
  if (endScript->signInOnSheet) {
    // Changes a copy of the current view, so the stage, the time left and the granted bonus stay
    // as the test set them.
    NopayHomeView v = endScript->engine->view();
    v.signedIn = true;
    endScript->engine->setView(v);
  }
  return readyTask(std::optional<NopaySigninChoice>());
}
// Stands in for the other-account sheet: counts the opening and answers false, which the flow
// reports as "other_account_dismissed".
Task<bool> scriptedOtherAccount(BuildContext&, NopayEngine&, std::optional<std::string>,
                                std::optional<std::string>) {
  ++endScript->otherAccount;
  return readyTask(false);
}

class NopayFlowAEndTest : public NopayScreensTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp runs, so whatever the base does with engine already meets this
    // one. From here on engine and gated name the same object, and tests use gated where they need
    // the completers.
    engine = gated;
    NopayScreensTest::SetUp();
    MyAPI::resetForTest();
    TvDevice::resetForTest();
    s.engine = gated.get();
    endScript = &s;
    nopayKeepSeams().signin.replace(scriptedSignin);
    nopayKeepSeams().otherAccount.replace(scriptedOtherAccount);
    // A signed-in keep ends at the other-account sheet, which the script dismisses.
    engine->keepResult = NopayKeepResult::otherAccount;
    NopayHomeCallbacks callbacks;
    // Recorded in the engine's own call list, so called() finds an opened auth page the same way
    // as an engine call.
    callbacks.openAuth = [this](bool signUp) {
      engine->calls.push_back(signUp ? "openAuth signUp" : "openAuth signIn");
      return readyTask();
    };
    // Reads the field at each call, so a test can change ownVpns after the flow is built and the
    // flow sees the new count.
    callbacks.ownVpnCount = [this] { return ownVpns; };
    flow = nopayFlowFor(NopayFlow::a, *engine, callbacks);
  }
  void TearDown() override {
    // The flow goes first, then the scripts leave the seams, and endScript is cleared after that:
    // a script that ran with a null endScript would crash.
    flow.reset();
    nopayKeepSeams().signin.replace(nullptr);
    nopayKeepSeams().otherAccount.replace(nullptr);
    TvDevice::resetForTest();
    MyAPI::resetForTest();
    endScript = nullptr;
    NopayScreensTest::TearDown();
  }

  NopayFlowContext ctx() {
    // The page is looked up whenever the flow asks for it, not fixed when the context is made.
    return NopayFlowContext([this] { return page; });
  }
  // Replaces the whole view, so whatever is not passed falls back to its default. A later call
  // without signedIn therefore signs the user out, which some tests rely on.
  void view(NopayHomeStage stage, int64_t left, bool signedIn = false, bool bonus = false) {
    NopayHomeView v;
    v.stage = stage;
    v.remainingSeconds = left;
    v.signedIn = signedIn;
    v.bonusGranted = bonus;
    v.exitPlace = NopayPlace{"de", "Germany", "Berlin"};
    engine->setView(v);
  }
  bool lastMinuteShown() { return tester.exists(Key("nopay-last-minute")); }
  // Both forms of the sheet carry the same key, so the bonus prompt is told apart by the missing
  // last-minute title. With no sheet open this is false and the text is never looked up.
  bool bonusSheet() {
    return lastMinuteShown() &&
           tester.textOf(Key("nopay-last-minute")).find(npTr("last_title")) == std::string::npos;
  }
  // Taps a sheet's or page's control and lets what it started come to rest.
  void tap(const char* key) {
    tester.tap(Key(key));
    settle();
  }
  std::vector<std::string> taps() const {
    std::vector<std::string> out;
    for (const auto& e : events("nopay_tap")) out.push_back(e.value("target", ""));
    return out;
  }
  // Compares the full name, so "openAuth signIn" does not match a recorded "openAuth signUp".
  bool called(const std::string& name) const {
    for (const auto& c : engine->calls)
      if (c == name) return true;
    return false;
  }
  std::vector<std::string> keepResults() const {
    std::vector<std::string> out;
    for (const auto& e : events("nopay_keep_result")) out.push_back(e.value("reason", ""));
    return out;
  }

  std::shared_ptr<EndSeenEngine> gated = std::make_shared<EndSeenEngine>();
  EndScript s;
  int ownVpns = 0;
  std::shared_ptr<NopayFlowA> flow;
};

// With 601 seconds left and no bonus the warning finishes without a sheet; with 60 left it opens
// the last-minute form and stays pending until the sheet is answered.
TEST_F(NopayFlowAEndTest, OnlyTheLastMinuteOrTheFirstBonusWarningShowsTheSheet) {
  view(NopayHomeStage::running, 601);
  auto far = flow->warning(ctx(), 601);
  settle();
  EXPECT_TRUE(far.done());
  EXPECT_FALSE(sheetShown(tester));

  view(NopayHomeStage::running, 60);
  auto last = flow->warning(ctx(), 60);
  settle();
  ASSERT_TRUE(lastMinuteShown());
  EXPECT_FALSE(bonusSheet());
  EXPECT_EQ(events("nopay_timer_warning_shown").size(), 1u);
  // The flag covers the time the sheet is up. The warning at 59 seconds then finishes at once, and
  // the count of opened sheets stays at one.
  EXPECT_TRUE(flow->_sheetOpen);
  // One sheet at a time.
  auto again = flow->warning(ctx(), 59);
  settle();
  EXPECT_TRUE(again.done());
  EXPECT_EQ(events("nopay_sheet_opened").size(), 1u);
  tap("nopay-last-later");
  ASSERT_TRUE(last.done());
  EXPECT_EQ(taps(), (std::vector<std::string>{"later"}));
  EXPECT_FALSE(flow->_sheetOpen);
}

// At 300 seconds the granted bonus brings its prompt, at 120 nothing comes because the prompt is
// spent, and at 60 the last-minute sheet still shows.
TEST_F(NopayFlowAEndTest, AGrantedBonusSessionIsPromptedOnceThenOnlyTheLastMinuteShows) {
  view(NopayHomeStage::running, 300, false, true);
  auto first = flow->warning(ctx(), 300);
  settle();
  ASSERT_TRUE(bonusSheet());
  // The bonus prompt does not log the timer warning; that event belongs to the last-minute form,
  // which logs it further down.
  EXPECT_TRUE(events("nopay_timer_warning_shown").empty());
  sendBack(tester);
  settle();
  ASSERT_TRUE(first.done());

  view(NopayHomeStage::running, 120, false, true);
  auto second = flow->warning(ctx(), 120);
  settle();
  EXPECT_TRUE(second.done());
  EXPECT_FALSE(sheetShown(tester));

  view(NopayHomeStage::running, 60, false, true);
  auto last = flow->warning(ctx(), 60);
  settle();
  ASSERT_TRUE(lastMinuteShown());
  EXPECT_FALSE(bonusSheet());
  EXPECT_EQ(events("nopay_timer_warning_shown").size(), 1u);
  tap("nopay-last-later");
  EXPECT_TRUE(last.done());
}

TEST_F(NopayFlowAEndTest, NoWarningWhileTheEndedPageIsOpenOrTheKeepFlowIsBusy) {
  view(NopayHomeStage::running, 30);
  // Set by hand, so the warning meets a busy keep flow without a real keep running. It is cleared
  // again so that the next check depends on the ended page alone.
  flow->keepFlow._setBusy(true);
  auto busy = flow->warning(ctx(), 30);
  settle();
  EXPECT_TRUE(busy.done());
  flow->keepFlow._setBusy(false);

  auto end = flow->showEnd(ctx(), NopayEndInfo{"expired"});
  settle();
  ASSERT_EQ(routeNames(tester).back(), kNopayEndedRoute);
  auto during = flow->warning(ctx(), 30);
  settle();
  EXPECT_TRUE(during.done());
  EXPECT_FALSE(sheetShown(tester));
  EXPECT_TRUE(events("nopay_sheet_opened").empty());
  // Closes the ended page so that the pending showEnd task finishes within the test.
  tap("nopay-end-later");
  EXPECT_TRUE(end.done());
}

TEST_F(NopayFlowAEndTest, TheWarningSheetsAnswersSignInForTheBonusOrKeep) {
  // A guest's sign-in: the bonus hint, then the bonus sign-in.
  view(NopayHomeStage::running, 40);
  auto signin = flow->warning(ctx(), 40);
  settle();
  tap("nopay-last-signin");
  ASSERT_TRUE(signin.done());
  EXPECT_EQ(taps(), (std::vector<std::string>{"bonus_hint"}));
  EXPECT_EQ(s.signinReasons, (std::vector<std::string>{"bonus"}));

  // A signed-in keep goes into the keep flow.
  view(NopayHomeStage::running, 40, true);
  auto keep = flow->warning(ctx(), 40);
  settle();
  tap("nopay-last-keep");
  ASSERT_TRUE(keep.done());
  EXPECT_TRUE(called("keepSignedIn"));
  // The reason follows from keepResult in SetUp: the engine answers otherAccount, the scripted
  // sheet returns false, and the keep ends as dismissed.
  EXPECT_EQ(keepResults(), (std::vector<std::string>{"other_account_dismissed"}));
  EXPECT_FALSE(flow->_sheetOpen);
}

TEST_F(NopayFlowAEndTest, TheTrialEndingUnderTheSheetAnswersLater) {
  view(NopayHomeStage::running, 5);
  auto warned = flow->warning(ctx(), 5);
  settle();
  ASSERT_TRUE(lastMinuteShown());
  // Nobody taps here. The sheet closes itself when the view leaves the running stage, and the flow
  // logs that like a tap on later.
  view(NopayHomeStage::returnWindow, 0);
  settle();
  ASSERT_TRUE(warned.done());
  EXPECT_EQ(events("nopay_sheet_closed").back().value("action", ""), "later");
  EXPECT_EQ(taps(), (std::vector<std::string>{"later"}));
  EXPECT_FALSE(flow->_sheetOpen);
}

TEST_F(NopayFlowAEndTest, TheKeepPromptWaitsForTheOwnServiceToGoAndShowsOnce) {
  ownVpns = 1;
  view(NopayHomeStage::running, 3000, true, true);
  auto owned = flow->promptKeepAfterBonus(ctx());
  settle();
  EXPECT_TRUE(owned.done());
  EXPECT_FALSE(sheetShown(tester));
  // A prompt held back by the user's own service is not used up, so it can still come once ownVpns
  // is 0.
  EXPECT_FALSE(flow->_bonusPromptDone);

  // Not for a guest, nor outside the running, paused or return stages.
  ownVpns = 0;
  view(NopayHomeStage::running, 3000, false, true);
  auto guest = flow->promptKeepAfterBonus(ctx());
  view(NopayHomeStage::offer, 0, true);
  auto offer = flow->promptKeepAfterBonus(ctx());
  settle();
  EXPECT_TRUE(guest.done() && offer.done());
  EXPECT_FALSE(sheetShown(tester));

  view(NopayHomeStage::running, 3000, true, true);
  auto shown = flow->promptKeepAfterBonus(ctx());
  settle();
  ASSERT_TRUE(bonusSheet());
  EXPECT_FALSE(tester.exists(Key("nopay-last-signin"))) << "signed in";
  // Signed out under the sheet, the user gets its sign-in button; the answer does nothing here.
  view(NopayHomeStage::running, 2999, false, true);
  settle();
  tap("nopay-last-signin");
  ASSERT_TRUE(shown.done());
  EXPECT_TRUE(taps().empty());
  EXPECT_TRUE(s.signinReasons.empty());
  EXPECT_FALSE(called("keepSignedIn"));

  auto twice = flow->promptKeepAfterBonus(ctx());
  settle();
  EXPECT_TRUE(twice.done());
  EXPECT_FALSE(sheetShown(tester));
}

TEST_F(NopayFlowAEndTest, TheKeepPromptsKeepGoesIntoTheKeepFlow) {
  // The return window counts too: the trial has no time left, yet a signed-in user is still asked
  // to keep.
  view(NopayHomeStage::returnWindow, 0, true);
  auto shown = flow->promptKeepAfterBonus(ctx());
  settle();
  ASSERT_TRUE(lastMinuteShown());
  tap("nopay-last-keep");
  ASSERT_TRUE(shown.done());
  EXPECT_TRUE(called("keepSignedIn"));
  EXPECT_EQ(s.otherAccount, 1);
}

TEST_F(NopayFlowAEndTest, ABonusSignInThatSignsTheUserInPromptsTheKeep) {
  s.signInOnSheet = true;
  view(NopayHomeStage::running, 3000, false, true);
  auto signing = flow->signIn(ctx());
  settle();
  EXPECT_EQ(s.signinReasons, (std::vector<std::string>{"bonus"}));
  ASSERT_TRUE(bonusSheet()) << "the keep prompt follows the sign-in";
  tap("nopay-last-later");
  ASSERT_TRUE(signing.done());
  EXPECT_TRUE(flow->_bonusPromptDone);

  // Without a sign-in the prompt does not come.
  s.signInOnSheet = false;
  // A fresh flow, because the first one has already spent its prompt and would stay silent
  // whatever the sign-in did.
  auto other = nopayFlowFor(NopayFlow::a, *engine, NopayHomeCallbacks{});
  view(NopayHomeStage::running, 3000, false, true);
  auto unsigned_ = other->signIn(ctx());
  settle();
  EXPECT_TRUE(unsigned_.done());
  EXPECT_FALSE(sheetShown(tester));
}

TEST_F(NopayFlowAEndTest, TheEndedPagesActionsAreCarriedOut) {
  // What a button leads to: keepFlow says whether the keep flow starts, and trial whether it
  // starts with a card trial.
  struct Case {
    const char* key;
    bool keepFlow;
    bool trial;
  };
  const std::vector<Case> cases = {
      {"nopay-end-keep", true, false},
      {"nopay-end-week", true, true},
      {"nopay-end-close", false, false},
      {"nopay-end-later", false, false},
  };
  for (const auto& c : cases) {
    // Calls, events and the flow start anew for each button, so a keep or a trial flag from the
    // case before cannot pass for this one's.
    engine->calls.clear();
    engine->recorded.events.clear();
    flow = nopayFlowFor(NopayFlow::a, *engine, NopayHomeCallbacks{});
    NopayHomeView v;
    v.stage = NopayHomeStage::returnWindow;
    v.signedIn = true;
    v.prices = NopayPriceStrings{};
    v.prices->inputs.hint.route = NopayPriceRoute::gateway;
    v.prices->inputs.hint.one = "5";
    v.prices->inputs.hint.trialAvailable = true;
    engine->setView(v);
    auto end = flow->showEnd(ctx(), NopayEndInfo{"expired"});
    settle();
    ASSERT_TRUE(tester.exists(Key(c.key))) << c.key;
    // The page read its view when built; without a trial offer now, only the card-trial
    // choice asks the keep flow for a trial.
    v.prices->inputs.hint.trialAvailable = false;
    engine->setView(v);
    tap(c.key);
    ASSERT_TRUE(end.done()) << c.key;
    EXPECT_TRUE(called("endSeen")) << c.key;
    EXPECT_EQ(called("keepSignedIn"), c.keepFlow) << c.key;
    if (c.keepFlow) {
      EXPECT_EQ(flow->keepFlow.trial, c.trial) << c.key;
    }
    EXPECT_FALSE(flow->_endOpen) << c.key;
    // The ended page has left the stack, and no other page was left open over home.
    EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"})) << c.key;
  }
  EXPECT_TRUE(s.signinReasons.empty());
}

TEST_F(NopayFlowAEndTest, BackMarksTheEndSeenWithoutWaitingAndBonusWaitsThenSignsIn) {
  gated->gated = true;
  NopayHomeView v;
  v.stage = NopayHomeStage::returnWindow;
  v.bonusAvailable = true;
  engine->setView(v);
  auto back = flow->showEnd(ctx(), NopayEndInfo{"expired", true});
  settle();
  // A second end while the page is open shows nothing more.
  auto second = flow->showEnd(ctx(), NopayEndInfo{"stopped"});
  settle();
  EXPECT_TRUE(second.done());
  EXPECT_EQ(events("nopay_end_shown").size(), 1u);
  sendBack(tester);
  settle();
  // seen[0] is still pending here, so the flow cannot have waited for it.
  ASSERT_TRUE(back.done()) << "the end is marked seen without waiting";
  ASSERT_EQ(gated->seen.size(), 1u);
  EXPECT_EQ(events("nopay_end_action"), (std::vector<NopayJson>{{{"action", "later"}}}));
  EXPECT_TRUE(s.signinReasons.empty());

  auto bonus = flow->showEnd(ctx(), NopayEndInfo{"expired"});
  settle();
  tap("nopay-end-bonus");
  ASSERT_EQ(gated->seen.size(), 2u);
  EXPECT_FALSE(bonus.done());
  EXPECT_TRUE(s.signinReasons.empty()) << "the sign-in waits for the end to be seen";
  gated->seen[1].complete();
  settle();
  ASSERT_TRUE(bonus.done());
  EXPECT_EQ(s.signinReasons, (std::vector<std::string>{"bonus"}));
  // Ends the call parked by the back press, so no task is left waiting when the test finishes.
  gated->seen[0].complete();
}

TEST_F(NopayFlowAEndTest, ADesktopGuestKeepsThroughTheKeepFlowATvGuestSignsInFirst) {
  view(NopayHomeStage::running, 200);
  // A busy keep flow refuses with its own event: proof the keep went in there.
  flow->keepFlow._setBusy(true);
  auto desktop = flow->keep(ctx());
  settle();
  ASSERT_TRUE(desktop.done());
  EXPECT_EQ(keepResults(), (std::vector<std::string>{"busy"}));
  EXPECT_FALSE(called("openAuth signIn"));
  flow->keepFlow._setBusy(false);

  engine->recorded.events.clear();
  // Turns the device into a TV for the rest of the test; TearDown resets it for the next one.
  TvDevice::_apply(true);
  auto tv = flow->keep(ctx());
  settle();
  ASSERT_TRUE(tv.done());
  EXPECT_TRUE(called("openAuth signIn"));
  ASSERT_EQ(events("nopay_tap").size(), 1u);
  // left_sec is the 200 seconds from the view above. The guest's keep is logged as a tap and goes
  // to the auth page, so the keep flow reports no result.
  EXPECT_EQ(events("nopay_tap")[0], (NopayJson{{"target", "keep"}, {"left_sec", 200}}));
  EXPECT_TRUE(keepResults().empty());
  EXPECT_FALSE(called("keepSignedIn"));

  // A signed-in user on a TV keeps as anywhere else.
  view(NopayHomeStage::running, 200, true);
  auto signedIn = flow->keep(ctx());
  settle();
  ASSERT_TRUE(signedIn.done());
  EXPECT_TRUE(called("keepSignedIn"));
}

}  // namespace
}  // namespace quelvo::testing

// Flow B on the fake trial engine under a living home page: the start without an offer check and
// without a picking page, the quiz beside the start (skipped, removed, closed), the snack bars
// after a connected start, the warning, flow B's sign-in copy and the B/C ended page.
#include "features/nopay/screens/nopay_flow_b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "features/nopay/flow_bc/nopay_bc_ended_page.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "pages/home/home_hooks.h"
#include "support/nopay/fake_nopay_engine.h"
#include "support/nopay/live_flow_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/snack_bar.h"

namespace quelvo::testing {
namespace {

using std::chrono::milliseconds;

// An empty home page that hands its state to the test when created and null when disposed, so the
// fixture's home pointer does not outlive the page.
struct BHome : public StatefulWidget {
  std::function<void(StateBase*)> report;
  std::unique_ptr<StateBase> createState() const override;
};
class BHomeState : public State<BHome> {
 public:
  void initState() override { widget().report(this); }
  void dispose() override { widget().report(nullptr); }
  Widget build(BuildContext&) override { return SizedBox(0, 0); }
};
std::unique_ptr<StateBase> BHome::createState() const { return std::make_unique<BHomeState>(); }

// Flow B whose keep is only recorded: what the ended page's answer leads to.
class KeepRecordingFlowB : public NopayFlowB {
 public:
  using NopayFlowB::NopayFlowB;
  // Notes whether the card trial was preferred and finishes at once, so no keep flow runs after
  // the ended page.
  Task<void> keep(NopayFlowContext, bool preferTrial, NpRegisterReason) override {
    keeps.push_back(preferTrial);
    return readyTask();
  }
  // Counted so that a test can show the flow did not start a sign-in.
  Task<void> signIn(NopayFlowContext) override {
    ++signIns;
    return readyTask();
  }
  std::vector<bool> keeps;
  int signIns = 0;
};

// The data a start reports once it is recorded: a home in Germany and one exit in the Netherlands
// at 40 ms. Passing it to markStarted is what lets the quiz open.
NopayQuizStarted quizStarted() {
  NopayQuizStarted s;
  s.homeCountry = "DE";
  s.homeCountryName = "Germany";
  s.exits = {{.cid = "nl1", .country = "NL", .countryName = "Netherlands", .ms = 40}};
  return s;
}

class NopayFlowBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected snack bar and chip texts are English, so the locale is fixed before anything is
    // built.
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    // The engine is installed globally before the first pump, so widgets that look it up while
    // building find this one; TearDown takes it out again.
    Nopay::setEngine(engine);
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      auto probe = std::make_shared<BHome>();
      // Runs on the first pump and again on dispose, which is why home is checked only after
      // pumping and turns null when the tree is replaced.
      probe->report = [this](StateBase* s) { home = s; };
      return Widget(probe);
    };
    tester.pumpWidget(SnackBarHost(Navigator(std::move(o)), true));
    tester.pump();
    ASSERT_NE(home, nullptr);
    flow = std::make_shared<KeepRecordingFlowB>(*engine, callbacks);
  }
  void TearDown() override { Nopay::resetForTest(); }

  // Needs a living home page, since it dereferences home. A test that removes the page must make
  // its context first.
  NopayFlowContext ctx() { return NopayFlowContext::of(*home); }
  // Work queued by a frame may push a route: its animation runs out too.
  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pumpAndSettle();
  }
  std::vector<NopayJson> events(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& e : engine->recorded.events)
      if (e.name == name) out.push_back(e.props);
    return out;
  }
  // Matches the start of the recorded name, so a call logged with arguments after it is found too.
  bool called(const std::string& prefix) const {
    return std::any_of(engine->calls.begin(), engine->calls.end(),
                       [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  bool quizOpen() {
    const auto names = routeNames(tester);
    return std::find(names.begin(), names.end(), kNopayQuizPageRoute) != names.end();
  }
  // beforePicking with a session of the test's own, beside a start the test ends.
  Task<bool> picking(Completer<NopayStartResult>& start) {
    // The session goes onto the flow before beforePicking starts, so markStarted on the test's
    // session reaches the waiting flow. The caller decides when the start ends by completing its
    // completer.
    flow->quizSession = session;
    return flow->beforePicking(ctx(), start.future());
  }
  // The last field says whether the connection runs through a pair; the two optional fields stay
  // empty.
  static NopayStartResult connected(bool pair = false) {
    return {NopayStartResultKind::connected, std::nullopt, std::nullopt, pair};
  }

  // Declared before tester, which takes its address on construction; swapping the two would hand
  // over a clock that does not exist yet.
  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  std::shared_ptr<LiveFlowEngine> engine = std::make_shared<LiveFlowEngine>();
  NopayHomeCallbacks callbacks;
  StateBase* home = nullptr;
  std::shared_ptr<KeepRecordingFlowB> flow;
  std::shared_ptr<NopayQuizSession> session = std::make_shared<NopayQuizSession>();
};

TEST_F(NopayFlowBTest, AStartBeginsWithoutAnOfferCheckAndNeverPushesThePickingPage) {
  // Holds the start open, so the state in the middle of it can be checked before gates[0] is
  // completed.
  engine->gated = true;
  engine->ensureOfferResult = NopayStartResult{};  // would refuse, were it asked
  NopayHomeView v;
  v.stage = NopayHomeStage::offer;
  engine->setView(v);
  auto t = flow->startTapped(ctx());
  settle();
  ASSERT_EQ(engine->gates.size(), 1u);
  EXPECT_FALSE(called("ensureOffer"));
  EXPECT_EQ(events("nopay_disclosure_accepted").size(), 1u);
  EXPECT_TRUE(flow->_starting);
  // Flow A and flow B each have a _starting of their own. The cast reads flow A's, which stays
  // false because flow B runs its own start.
  EXPECT_FALSE(static_cast<NopayFlowA&>(*flow)._starting);
  // Asking for the picking page in the middle of a start leaves the route stack at home.
  flow->reopenPicking(ctx());
  settle();
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
  engine->gates[0].complete(connected());
  settle();
  EXPECT_TRUE(t.done());
  EXPECT_FALSE(flow->_starting);
  // The session belongs to one start and is dropped when that start ends.
  EXPECT_FALSE(flow->quizSession);
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
}

// beforePicking waits for either the start's record or the start's end. Here the end comes first,
// so it answers false without opening the quiz or cancelling a pick.
TEST_F(NopayFlowBTest, AStartRefusedBeforeItsRecordShowsNoQuiz) {
  Completer<NopayStartResult> start;
  auto asking = picking(start);
  settle();
  EXPECT_FALSE(asking.done());
  start.complete({NopayStartResultKind::refused, std::nullopt, std::nullopt, false});
  settle();
  ASSERT_TRUE(asking.done());
  EXPECT_FALSE(asking.get());
  EXPECT_FALSE(quizOpen());
  EXPECT_FALSE(called("cancelPick"));
}

TEST_F(NopayFlowBTest, WithAnotherRouteOverHomeTheQuizIsSkippedWithTheSkipPlan) {
  // Puts a page over home before the start is recorded, so the quiz finds home covered when its
  // turn comes.
  Task<std::any> over = MyNavigator::pushToRightRaw(home->context(), "Other", SizedBox(0, 0));
  settle();
  Completer<NopayStartResult> start;
  auto asking = picking(start);
  session->markStarted(quizStarted());
  settle();
  ASSERT_TRUE(asking.done());
  // A skipped quiz still answers true: the start goes on with a plan that does not ask for a pair.
  // Question 0 as the skip point means that nothing was answered.
  EXPECT_TRUE(asking.get());
  EXPECT_FALSE(quizOpen());
  ASSERT_EQ(events("nopay_quiz_skipped").size(), 1u);
  EXPECT_EQ(events("nopay_quiz_skipped")[0].value("at_q", -1), 0);
  ASSERT_TRUE(session->plan);
  EXPECT_FALSE(session->plan->pairFirst.value_or(false));
  ASSERT_TRUE(session->answers);
  EXPECT_EQ(session->answers->skippedAt, 0);
  EXPECT_TRUE(session->planGate().done());
}

// The start ends while the quiz is up, so the page is removed and the plan gate opens with false.
// The pick is already over, so the engine gets no cancelPick.
TEST_F(NopayFlowBTest, AStartEndingUnderTheQuizRemovesItAndCancelsTheSessionOnly) {
  Completer<NopayStartResult> start;
  auto asking = picking(start);
  session->markStarted(quizStarted());
  settle();
  ASSERT_TRUE(quizOpen());
  start.complete(connected());
  settle();
  ASSERT_TRUE(asking.done());
  EXPECT_FALSE(asking.get());
  EXPECT_FALSE(quizOpen());
  ASSERT_TRUE(session->planGate().done());
  EXPECT_FALSE(session->planGate().get());
  EXPECT_FALSE(called("cancelPick"));
}

TEST_F(NopayFlowBTest, TheQuizClosedWithoutAPlanWhilePickingCancelsThePick) {
  Completer<NopayStartResult> start;
  auto asking = picking(start);
  session->markStarted(quizStarted());
  settle();
  ASSERT_TRUE(quizOpen());
  // Closes the quiz route without an answer while the start is still pending. Unlike a start that
  // has ended, this one is still picking, so the flow cancels it at the engine.
  ASSERT_TRUE(completeRoute(tester, kNopayQuizPageRoute));
  settle();
  ASSERT_TRUE(asking.done());
  EXPECT_FALSE(asking.get());
  EXPECT_TRUE(called("cancelPick"));
  // Ends the start the test has left open, so nothing keeps waiting on it.
  start.complete(connected());
  settle();
}

// The skip button is not the same as closing the page: it submits a plan, so beforePicking answers
// true and the pick is not cancelled.
TEST_F(NopayFlowBTest, TheQuizSkippedByTheUserGoesOnWithItsPlan) {
  Completer<NopayStartResult> start;
  auto asking = picking(start);
  session->markStarted(quizStarted());
  settle();
  ASSERT_TRUE(quizOpen());
  tester.tap(Key("nopay-quiz-skip"));
  settle();
  EXPECT_FALSE(quizOpen());
  ASSERT_TRUE(asking.done());
  EXPECT_TRUE(asking.get());
  EXPECT_TRUE(session->plan);
  EXPECT_FALSE(called("cancelPick"));
  start.complete(connected());
  settle();
}

TEST_F(NopayFlowBTest, SnackbarsAfterAConnectedStartComeASecondLater) {
  // The plan names its exit "Holland" and the view calls the real one "Netherlands", so each text
  // shows which name went where. Country codes match regardless of case: a planned "nl" and a real
  // "NL" count as the same exit and bring no text.
  struct Case {
    const char* name;
    bool planned;      // a plan exists
    bool pairPlanned;  // it planned a pair
    bool connectedPair;
    const char* exitCountry;
    std::string text;  // empty: none
    bool longText;
  };
  const Case cases[] = {
      {"single after a pair, exit where asked", true, true, false, "nl",
       "The entry near you did not answer, so you are connected directly to Netherlands", false},
      {"single after a pair, exit elsewhere", true, true, false, "BE",
       "Holland did not answer through the entry near you, so you are connected directly to "
       "Netherlands",
       true},
      {"single as planned, exit elsewhere", true, false, false, "BE",
       "Holland did not answer, so you are connected to Netherlands", true},
      {"single as planned, exit where asked", true, false, false, "NL", "", false},
      {"a pair nobody planned", false, false, true, "NL", "Connected through an entry near you",
       false},
      {"a pair as planned", true, true, true, "NL", "", false},
      {"a pair with the exit elsewhere", true, true, true, "BE",
       "Holland did not answer, so you are connected to Netherlands", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine->recorded.events.clear();
    NopayHomeView v;
    v.exitPlace = {c.exitCountry, "Netherlands", ""};
    engine->setView(v);
    // A new session for each case. Without a submitted plan it stays empty, which is the pair
    // nobody planned.
    flow->quizSession = std::make_shared<NopayQuizSession>();
    if (c.planned) {
      NopayPickPlan plan;
      plan.pairFirst = c.pairPlanned;
      plan.exitCountry = "nl";
      plan.exitName = "Holland";
      flow->quizSession->submit(plan);
    }
    auto t = flow->onConnected(ctx(), connected(c.connectedPair));
    // Stops one millisecond short of the second to show that nothing has come yet; the next pump
    // of 1 ms reaches it.
    tester.pump(milliseconds(999));
    drainMicrotasks();
    EXPECT_TRUE(events("nopay_snackbar_shown").empty());
    tester.pump(milliseconds(1));
    drainMicrotasks();
    tester.pump();
    EXPECT_TRUE(t.done());
    EXPECT_TRUE(events("nopay_screen_shown").empty());
    EXPECT_EQ(snackBarMessage(tester), c.text);
    if (!c.text.empty()) {
      // The short one has gone after five seconds, the long one has not.
      tester.pump(std::chrono::seconds(5));
      settle();
      EXPECT_EQ(snackBarMessage(tester).empty(), !c.longText);
    }
    // Gives a long snack bar time to run out before the next case looks at the message.
    tester.pump(std::chrono::seconds(10));
    settle();
  }
}

TEST_F(NopayFlowBTest, NoSnackbarOnceTheHomePageWentAway) {
  NopayHomeView v;
  v.exitPlace = {"NL", "Netherlands", ""};
  engine->setView(v);
  flow->quizSession = std::make_shared<NopayQuizSession>();
  NopayPickPlan plan;
  plan.pairFirst = true;
  // A planned pair that connects singly has a text in both exit cases of the table above.
  flow->quizSession->submit(plan);
  auto t = flow->onConnected(ctx(), connected(false));
  // Replaces the whole tree during the one-second wait. Home is disposed under the pending task,
  // which must still finish, but without a snack bar.
  tester.pumpWidget(SizedBox(0, 0));
  tester.pump(milliseconds(1000));
  settle();
  EXPECT_TRUE(t.done());
  EXPECT_TRUE(events("nopay_snackbar_shown").empty());
}

TEST_F(NopayFlowBTest, TheWarningWaitsForASignedInUserOrTheBonus) {
  NopayHomeView guest;
  guest.stage = NopayHomeStage::running;
  engine->setView(guest);
  auto t = flow->warning(ctx(), 60);
  settle();
  EXPECT_TRUE(t.done());
  // For a guest without the bonus the warning leaves no trace at all: neither a sheet nor an
  // event.
  EXPECT_TRUE(engine->recorded.events.empty());
  EXPECT_FALSE(sheetShown(tester));
}

TEST_F(NopayFlowBTest, TheSignInCopyLogsB9AndCountsDown) {
  ASSERT_TRUE(flow->keepFlow.signinCopy);
  struct Case {
    std::optional<int64_t> left;
    const char* chip;
  };
  // The chip shows minutes and seconds: 245 is 4 × 60 + 5, so 04:05. A negative or missing time
  // counts as zero, and 6000 seconds stay 100 minutes instead of turning into hours.
  for (const Case& c : {Case{245, "Paused at 04:05"}, Case{-5, "Paused at 00:00"},
                        Case{std::nullopt, "Paused at 00:00"}, Case{6000, "Paused at 100:00"}}) {
    engine->recorded.events.clear();
    NopayHomeView v;
    v.remainingSeconds = c.left;
    engine->setView(v);
    // Asking for the copy is also what logs the screen, so each call adds one event; clearing the
    // events first keeps the count at one.
    const auto copy = flow->keepFlow.signinCopy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->chip, c.chip);
    EXPECT_EQ(copy->text, tr("nopay.a2c.b9_text"));
    ASSERT_EQ(events("nopay_screen_shown").size(), 1u);
    EXPECT_EQ(events("nopay_screen_shown")[0].value("screen", ""), "B9");
  }
}

TEST_F(NopayFlowBTest, TheEndShowsTheBcPageOnceAndItsAnswerLeadsToKeep) {
  struct Case {
    const char* key;
    std::vector<bool> keeps;
  };
  NopayHomeView v;
  v.prices = NopayPriceStrings{};
  v.prices->inputs.hint.route = NopayPriceRoute::gateway;
  v.prices->inputs.hint.one = "5";
  v.prices->inputs.hint.trialAvailable = true;
  engine->setView(v);
  // Keep leads to a keep without the trial, week to one that prefers it, and think to none, so the
  // recorded list stays empty.
  for (const Case& c : {Case{"nopay-ended-keep", {false}}, Case{"nopay-ended-week", {true}},
                        Case{"nopay-ended-think", {}}}) {
    SCOPED_TRACE(c.key);
    flow->keeps.clear();
    engine->calls.clear();
    auto t = flow->showEnd(ctx(), {"expired", false, std::nullopt, 300});
    settle();
    EXPECT_EQ(routeNames(tester).back(), kNopayEndedRoute);
    EXPECT_TRUE(tester.exists(Key("nopay-ended-b")));
    // Checked before any button is tapped: the end is marked seen while the page is still open.
    EXPECT_TRUE(called("endSeen"));
    EXPECT_TRUE(flow->_endOpen);
    // Flow B keeps its own flag for the open page, and flow A's, read through the cast, stays
    // untouched.
    EXPECT_FALSE(static_cast<NopayFlowA&>(*flow)._endOpen);
    // A second end while the page is open finishes at once, and the route stays on the stack a
    // single time.
    auto second = flow->showEnd(ctx(), {"expired", false, std::nullopt, 300});
    settle();
    EXPECT_TRUE(second.done());
    const auto names = routeNames(tester);
    EXPECT_EQ(std::count(names.begin(), names.end(), std::string(kNopayEndedRoute)), 1);
    tester.tap(Key(c.key));
    settle();
    EXPECT_TRUE(t.done());
    EXPECT_EQ(flow->keeps, c.keeps);
    EXPECT_FALSE(flow->_endOpen);
  }
  // Flow A's bonus sign-in has no place after flow B's end.
  flow->keeps.clear();
  // Calls the answer handler directly with the bonus action. It finishes without starting a
  // sign-in or a keep.
  auto bonus = flow->_endAnswered(ctx(), NpEndAction::bonus, true);
  settle();
  EXPECT_TRUE(bonus.done());
  EXPECT_EQ(flow->signIns, 0);
  EXPECT_TRUE(flow->keeps.empty());
}

}  // namespace
}  // namespace quelvo::testing

// The quiz page on a hand-made session and the fake trial engine: the order of the steps, the
// pause after an answer, skipping and back, the result's cards and what the submit hands over.
#include "features/nopay/flow_b/nopay_quiz_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "features/nopay/flow_b/nopay_quiz_country_sheet.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// The name is made from the code, "NL" giving "NL land", so a text on the page can be traced back
// to its exit.
NopayQuizExit ex(std::string cid, std::string country, int64_t ms) {
  return {.cid = cid, .country = country, .countryName = country + " land", .ms = ms};
}

class NopayQuizPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [this](BuildContext&, const RouteSettings&) {
      return Builder([this](BuildContext& c) {
        home = &c;
        return SizedBox(0, 0);
      });
    };
    tester.pumpWidget(Navigator(std::move(o)));
    tester.pump();
  }

  // The session is filled before the push, so the first build already sees the start. Without a
  // measure the result step stays in its measuring state until one arrives.
  void open(NopayQuizStarted start, std::optional<NopayQuizMeasure> measure = std::nullopt) {
    session->markStarted(std::move(start));
    session->measure = std::move(measure);
    Task<std::any> pushed = MyNavigator::pushToRightRaw(*home, kNopayQuizPageRoute,
                                                        MakeNopayQuizPage(*engine, session));
    spawn(pushed, "quiz page test");
    settle();
    // A fatal failure here leaves only this helper; the calling test runs on.
    ASSERT_TRUE(tester.exists(Key("nopay-quiz-close")));
  }

  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }
  // Taps an option and lets the pause after it run out.
  void answer(const std::string& key) {
    tester.tap(Key(key));
    // The move to the next step waits on a timer of the fake clock, so the pause has to be pumped
    // through or the page would stay on the old question.
    tester.pump(kNopayQuizAnswerPause);
    settle();
  }
  // The number names a screen and not a position: step 4, the entry question, comes right after
  // step 1, and step 5 is the result.
  bool onStep(int step) const { return tester.exists(Key("nopay-quiz-" + std::to_string(step))); }
  // Looks at the navigator's routes and not at the widgets, so it tells whether the page was
  // closed, whichever step it was on.
  bool pageOpen() {
    auto names = routeNames(tester);
    return std::find(names.begin(), names.end(), kNopayQuizPageRoute) != names.end();
  }
  // Returns the properties in the order they were recorded, so back() is the latest event of that
  // name.
  std::vector<NopayJson> events(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& e : engine->recorded.events)
      if (e.name == name) out.push_back(e.props);
    return out;
  }
  // The screen names differ from the step numbers: step 1 reports "B2", step 4 "B2e", step 3 "B4"
  // and step 5 "B5".
  std::vector<std::string> screens() const {
    std::vector<std::string> out;
    for (const auto& p : events("nopay_screen_shown")) out.push_back(p.value("screen", ""));
    return out;
  }

  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
  std::shared_ptr<NopayQuizSession> session = std::make_shared<NopayQuizSession>();
  BuildContext* home = nullptr;
};

// Home, entry and direct country are all RU, which brings up all four questions. The exits have 0
// ms here; tests that depend on latency pass a measure with its own exits.
NopayQuizStarted homeEntryWithDirect() {
  return {.homeCountry = "RU",
          .homeCountryName = "Russia",
          .directCountry = "RU",
          .directCountryName = "Russia",
          .network = "unknown",
          .minutes = 15,
          .exits = {ex("nl", "NL", 0), ex("de", "DE", 0)},
          .entryCountry = "RU",
          .entryCountryName = "Russia",
          .entryCity = "Moscow"};
}

// The entry question needs an entry country equal to the home country, and the direct question
// needs a direct country. KZ at home with an entry in TR meets neither, which leaves questions 1
// and 3.
TEST(NopayQuizSteps, OrderFollowsTheStart) {
  NopayQuizStarted abroad{.homeCountry = "KZ", .entryCountry = "TR"};
  EXPECT_EQ(nopayQuizSteps(abroad, {}), (std::vector<int>{1, 3}));
  const NopayQuizStarted home = homeEntryWithDirect();
  // The entry question comes before the direct one because its answer decides whether the direct
  // one is asked: a yes removes step 2 in the next check.
  EXPECT_EQ(nopayQuizSteps(home, {}), (std::vector<int>{1, 4, 2, 3}));
  NopayQuizAnswers entryYes;
  entryYes.entry = NopayQuizEntry::yes;
  EXPECT_EQ(nopayQuizSteps(home, entryYes), (std::vector<int>{1, 4, 3}));
  NopayQuizStarted directOnly{.homeCountry = "DE", .directCountry = "DE"};
  EXPECT_EQ(nopayQuizSteps(directOnly, {}), (std::vector<int>{1, 2, 3}));
  // Codes from the start compare without regard to case.
  NopayQuizStarted lowerHome{.homeCountry = "ru", .entryCountry = "RU"};
  EXPECT_EQ(nopayQuizSteps(lowerHome, {}), (std::vector<int>{1, 4, 3}));
}

TEST(NopayQuizChips, PurposeEntryDirectNetworkInOrder) {
  Translations::setLocale(LocaleTag::parse("en_US"));
  NopayQuizAnswers a;
  a.purpose = NopayQuizPurpose::speed;
  a.entry = NopayQuizEntry::yes;
  a.direct = NopayQuizDirect::yes;
  a.net = NopayQuizNet::both;
  EXPECT_EQ(nopayAnswerChips(a, "Russia", "Russia"),
            (std::vector<std::string>{
                npBcTr("chip_speed"), npBcTr("chip_entry", {{"country", "Russia"}}),
                npTr("check_direct", {{"country", "Russia"}}), npBcTr("chip_both")}));
  // With nothing answered there is still one chip, so the row is not empty.
  EXPECT_EQ(nopayAnswerChips({}, "", "").size(), 1u);
}

TEST_F(NopayQuizPageTest, TwoDotsWithoutDirectAndAnAnswerMovesOnAfterThePause) {
  open({.homeCountry = "KZ", .homeCountryName = "Kazakhstan", .entryCountry = "TR"});
  EXPECT_TRUE(onStep(1));
  EXPECT_EQ(screens(), (std::vector<std::string>{"B2"}));
  EXPECT_EQ(events("nopay_quiz_shown").size(), 1u);
  EXPECT_TRUE(tester.exists(Key("nopay-quiz-dots")));

  // The wait before the tap gives the recorded answer time its lower bound. The check below is not
  // exact, since opening the page may also take fake time.
  clock.advance(Duration(1200));
  tester.tap(Key("nopay-q1-speed"));
  tester.pump();
  // Shown selected at once, still on the question until the pause ran out.
  EXPECT_TRUE(onStep(1));
  // The answer is recorded at the tap, before the pause has run out.
  const auto answered = events("nopay_quiz_answered");
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0]["q"], 1);
  EXPECT_EQ(answered[0]["answer"], "speed");
  EXPECT_GE(answered[0]["ms"].get<int64_t>(), 1200);
  // 100 is still inside the pause; 60 more and the settle take the page past its end.
  tester.pump(Duration(100));
  EXPECT_TRUE(onStep(1));
  tester.pump(Duration(60));
  settle();
  EXPECT_TRUE(onStep(3));
  EXPECT_EQ(screens(), (std::vector<std::string>{"B2", "B4"}));

  answer("nopay-q3-wifi");
  EXPECT_TRUE(onStep(5));
  EXPECT_EQ(screens().back(), "B5");
  ASSERT_FALSE(events("nopay_screen_shown").back()["state"].is_null());
  // The result step is reached before any measure exists, so its event says "measuring" and the
  // skeleton stands in for the cards.
  EXPECT_EQ(events("nopay_screen_shown").back()["state"], "measuring");
  EXPECT_TRUE(tester.exists(Key("nopay-b5-skeleton")));
  // Without a measure the button does nothing.
  tester.tap(Key("nopay-b5-go"));
  settle();
  EXPECT_TRUE(pageOpen());
  EXPECT_FALSE(session->plan);
}

TEST_F(NopayQuizPageTest, EntryYesAtHomeSkipsTheDirectQuestion) {
  open(homeEntryWithDirect());
  answer("nopay-q1-foreign");
  EXPECT_TRUE(onStep(4));
  EXPECT_TRUE(tester.exists(Key("nopay-qe-benefits")));
  answer("nopay-qe-yes");
  EXPECT_TRUE(onStep(3));
  EXPECT_EQ(screens(), (std::vector<std::string>{"B2", "B2e", "B4"}));
  // A yes to the entry question is recorded as a pair toggle as well as an answer.
  ASSERT_EQ(events("nopay_pair_toggled").size(), 1u);
}

// The entry country stays "RU" while home and direct are "ru". Reaching step 4 needs a match that
// ignores case, and so does the choice of the Russian texts.
TEST_F(NopayQuizPageTest, ALowerCaseRussianStartGetsTheRussianCopy) {
  NopayQuizStarted start = homeEntryWithDirect();
  start.homeCountry = "ru";
  start.directCountry = "ru";
  open(start);
  answer("nopay-q1-foreign");
  ASSERT_TRUE(onStep(4));
  EXPECT_TRUE(tester.exists(byText(npBcTr("qe_title_ru"))));
  // Only a no leads on to the direct question here, as a yes would skip it.
  answer("nopay-qe-no");
  ASSERT_TRUE(onStep(2));
  EXPECT_TRUE(tester.exists(byText(npBcTr("q2_title_ru"))));
  EXPECT_TRUE(tester.exists(byText(npBcTr("q2_yes_sub_ru"))));
}

TEST_F(NopayQuizPageTest, BackSkipsOnAQuestionAndReturnsFromTheResult) {
  // The measure holds only one of the two exits the start named.
  open(homeEntryWithDirect(), NopayQuizMeasure{.exits = {ex("nl", "NL", 40)}});
  answer("nopay-q1-foreign");
  answer("nopay-qe-no");
  EXPECT_TRUE(onStep(2));
  answer("nopay-q2-no");
  answer("nopay-q3-mobile");
  EXPECT_TRUE(onStep(5));
  // Back means two things on this page: from the result it returns to the last question, and on a
  // question it skips the rest.
  sendBack(tester);
  settle();
  EXPECT_TRUE(onStep(3));
  EXPECT_TRUE(pageOpen());

  // Back on a question skips the rest and closes with a plan.
  sendBack(tester);
  settle();
  EXPECT_FALSE(pageOpen());
  ASSERT_TRUE(session->plan);
  ASSERT_TRUE(session->answers);
  // Question 3 already had an answer, but the skip is recorded at the step on show when back was
  // pressed. The plan writes the same step as "q3".
  EXPECT_EQ(session->answers->skippedAt, 3);
  EXPECT_EQ((*session->plan->quiz)["skipped_at"], "q3");
  // A skip plans a single, here after a no to the entry question.
  EXPECT_EQ(session->plan->pairFirst, false);
  ASSERT_EQ(events("nopay_quiz_skipped").size(), 1u);
  EXPECT_EQ(events("nopay_quiz_skipped")[0]["at_q"], 3);
}

TEST_F(NopayQuizPageTest, SkipOnAnUnansweredEntryQuestionMarksItSkipped) {
  open(homeEntryWithDirect());
  answer("nopay-q1-foreign");
  ASSERT_TRUE(onStep(4));
  tester.tap(Key("nopay-quiz-skip"));
  settle();
  ASSERT_TRUE(session->plan);
  // The question was on show, so it counts as skipped and not as "not_asked", the value for a
  // start that has no entry question.
  EXPECT_EQ((*session->plan->quiz)["entry"], "skipped");
  EXPECT_EQ((*session->plan->quiz)["skipped_at"], "q4");
  // A second skip (the close button of a page on its way out) does nothing more.
  EXPECT_EQ(events("nopay_quiz_skipped").size(), 1u);
}

// The tap starts the pause and the route is then completed under it. When the pause runs out the
// page is gone, so no further screen may be reported and no plan stored.
TEST_F(NopayQuizPageTest, PageDisposedDuringThePauseDoesNothingMore) {
  open({.homeCountry = "KZ"});
  tester.tap(Key("nopay-q1-foreign"));
  tester.pump();
  ASSERT_TRUE(completeRoute(tester, kNopayQuizPageRoute));
  tester.pump(kNopayQuizAnswerPause);
  settle();
  EXPECT_EQ(screens(), (std::vector<std::string>{"B2"}));
  EXPECT_FALSE(session->plan);
}

// A yes to the entry question puts the pair card first and preselects it. The tap on the other
// card must win over that default.
TEST_F(NopayQuizPageTest, EntryWantedShowsThePairFirstAndATapOnTheSingleSubmitsIt) {
  NopayQuizMeasure m{.exits = {ex("nl", "NL", 40), ex("de", "DE", 20)},
                     .pairs = 1,
                     .pairAvailable = true,
                     .homeCountry = "RU",
                     .pairExitName = "Finland",
                     .pairExitCountry = "FI"};
  open(homeEntryWithDirect(), m);
  answer("nopay-q1-foreign");
  answer("nopay-qe-yes");
  answer("nopay-q3-both");
  ASSERT_TRUE(onStep(5));
  const Rect pair = tester.rectOf(Key("nopay-b5-pair"));
  const Rect single = tester.rectOf(Key("nopay-b5-single"));
  // The vertical position grows downwards, so a smaller top means the pair card stands above the
  // single.
  EXPECT_LT(pair.top(), single.top());
  EXPECT_TRUE(tester.exists(byText(npBcTr("b5_your_choice"), true)));

  // The tap only changes the selection; the plan is made by the go button.
  tester.tap(Key("nopay-b5-single"));
  settle();
  tester.tap(Key("nopay-b5-go"));
  settle();
  EXPECT_FALSE(pageOpen());
  ASSERT_TRUE(session->plan);
  EXPECT_EQ(session->plan->pairFirst, false);
  // DE with 20 ms comes before NL with 40 ms, although the measure lists NL first.
  EXPECT_EQ(session->plan->preferredCids, (std::vector<std::string>{"de", "nl"}));
  const auto chosen = events("nopay_plan_chosen");
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0]["mode"], "single");
  // The single counts as recommended even though the pair was shown first; the next test finds
  // false for a pair.
  EXPECT_EQ(chosen[0]["recommended"], true);
}

TEST_F(NopayQuizPageTest, LeavingThePairDefaultSubmitsAPairAndTheMeasureArrivesLate) {
  open(homeEntryWithDirect());
  answer("nopay-q1-foreign");
  answer("nopay-qe-yes");
  answer("nopay-q3-both");
  ASSERT_TRUE(tester.exists(Key("nopay-b5-skeleton")));
  NopayQuizMeasure m{.exits = {ex("nl", "NL", 40)},
                     .pairs = 2,
                     .pairAvailable = true,
                     .pairExitName = "Finland",
                     .pairExitCountry = "fi"};
  // Hands the measure to the session while the page already shows the result step. The task waits
  // for the plan, so it is spawned and the test goes on to press the button.
  Task<std::optional<NopayPickPlan>> waiting = session->waitForPlan(NopayPickMeasurement{}, m);
  spawn(waiting, "quiz test plan");
  settle();
  EXPECT_FALSE(tester.exists(Key("nopay-b5-skeleton")));
  // No card was tapped, so the default from the entry answer stands.
  tester.tap(Key("nopay-b5-go"));
  settle();
  ASSERT_TRUE(session->plan);
  EXPECT_EQ(session->plan->pairFirst, true);
  // The measure says "fi" and the plan carries the code in upper case.
  EXPECT_EQ(session->plan->exitCountry, "FI");
  EXPECT_EQ(events("nopay_plan_chosen")[0]["mode"], "pair");
  EXPECT_EQ(events("nopay_plan_chosen")[0]["recommended"], false);
}

TEST_F(NopayQuizPageTest, NeitherExitNorPairShowsNoCardAndSubmitsAnEmptyPair) {
  // An empty measure is not the same as none: the measuring is over, so the button works although
  // there is nothing to show.
  open({.homeCountry = "KZ"}, NopayQuizMeasure{});
  answer("nopay-q1-speed");
  answer("nopay-q3-wifi");
  ASSERT_TRUE(onStep(5));
  EXPECT_FALSE(tester.exists(Key("nopay-b5-single")));
  EXPECT_FALSE(tester.exists(Key("nopay-b5-pair")));
  tester.tap(Key("nopay-b5-go"));
  settle();
  ASSERT_TRUE(session->plan);
  // With no exit for a single, the submit falls to the pair, with no preferred exits and no
  // country to aim at.
  EXPECT_EQ(session->plan->pairFirst, true);
  EXPECT_TRUE(session->plan->preferredCids.empty());
  EXPECT_FALSE(session->plan->exitCountry);
}

TEST_F(NopayQuizPageTest, AWantedCountryOutsideTheTestIsNamedInAStrip) {
  // US is much faster, 9 ms against 40, but NL lies nearer to the wanted DE, so the strip names NL
  // as the country in the test.
  open({.homeCountry = "KZ"}, NopayQuizMeasure{.exits = {ex("nl", "NL", 40), ex("us", "US", 9)}});
  // The answers are written straight into the page's state, which spares the test the country
  // sheet. They must be in place before the jump to step 5, where the result is built from them.
  auto& state = tester.stateOf<NopayQuizPageState>(byTypeName("NopayQuizPage"));
  state._answers.purpose = NopayQuizPurpose::country;
  state._answers.countryWanted = "DE";
  state._answers.countryWantedName = "Germany";
  state._go(5);
  settle();
  ASSERT_TRUE(tester.exists(Key("nopay-b5-not-in-test")));
  EXPECT_EQ(tester.textOf(Key("nopay-b5-not-in-test")),
            npBcTr("b5_not_in_test", {{"test", "NL land"}, {"wanted", "Germany"}}));
  // The measure has no pairs, so there is no pair card.
  EXPECT_FALSE(tester.exists(Key("nopay-b5-pair")));
  // Back from the result goes to the last question.
  tester.tap(Key("nopay-quiz-close"));
  settle();
  // Question 3 was never shown in this run, so the way back follows the list of steps and not a
  // history of visited ones.
  EXPECT_TRUE(onStep(3));
}

}  // namespace
}  // namespace quelvo::testing

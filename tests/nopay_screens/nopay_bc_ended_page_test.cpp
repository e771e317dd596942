// The B/C ended page on the fake trial engine: when the continue button shows, the events of its
// first show, what the test proved, the price lines, and that every way out answers one action.
#include "features/nopay/flow_bc/nopay_bc_ended_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "features/nopay/flow_b/nopay_quiz_page.h"
#include "features/nopay/flow_bc/nopay_bc_kit.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/screens/nopay_ended_page.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// The trial argument switches only trialAvailable, while the pair price stays on offer in both
// variants. Two calls with different arguments therefore differ in the trial lines alone, which
// lets the price test below compare them directly.
NopayPriceStrings gatewayPrices(bool trial) {
  NopayPriceInputs in;
  in.hint.route = NopayPriceRoute::gateway;
  in.hint.currency = "USD";
  in.hint.one = "5";
  in.hint.pair = "8";
  in.hint.trialAvailable = trial;
  in.hint.pairAvailable = true;
  return NopayPriceStrings{in};
}

// What makes this view a pair is entryPlace holding a value. Prices, bc and signedIn stay at their
// defaults, so a test that needs them must set them on the returned copy.
NopayHomeView pairView() {
  NopayHomeView v;
  v.exitPlace = {"DE", "Germany", "Frankfurt"};
  v.entryPlace = NopayPlace{"RU", "Russia", "Moscow"};
  return v;
}

// The flow field is c even when a test opens the page as flow B, because the page takes its flow
// from the flowC argument of open(). The 20 minutes are what the button text "Continue for 20 min"
// is checked against. Without a speed argument speedMbps is empty, not zero.
std::shared_ptr<const NopayBcView> bcView(bool stage2Open, std::optional<int64_t> speed = {}) {
  auto bc = std::make_shared<NopayBcView>();
  bc->flow = NopayFlow::c;
  bc->stage2Open = stage2Open;
  bc->stage2Minutes = 20;
  bc->speedMbps = speed;
  return bc;
}

// Mounts a navigator with one empty base route, so a page under test can be pushed and popped and
// the base is what remains. One engine serves a whole test, so its event log grows over repeated
// open() calls unless the test clears it.
class NopayBcEndedPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    NavigatorOptions o;
    o.root = true;
    o.routes["/"] = [](BuildContext&, const RouteSettings&) { return SizedBox(0, 0); };
    tester.pumpWidget(Navigator(std::move(o)));
    tester.pump();
  }

  // The view must be in the engine before the push, since the page logs its first show with values
  // taken from it. The returned task is normally still pending here and completes with the
  // action's name once the page is left. The key check proves that the flag picked the right flow.
  Task<std::string> open(NopayHomeView view, NopayEndInfo end, bool flowC) {
    engine->setView(std::move(view));
    Task<std::string> shown = pushNopayBcEnded(*testNavigator(tester), *engine, end, flowC);
    settle();
    EXPECT_TRUE(tester.exists(Key(flowC ? "nopay-ended-c" : "nopay-ended-b")));
    return shown;
  }
  // The order matters: the first pump runs the transitions to their end, draining then lets
  // waiting tasks finish, and the last pump builds whatever those tasks changed.
  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }
  // Returns copies in the order of logging, so clearing the engine's log afterwards leaves a
  // result intact. The list is empty when nothing matches, and indexing it needs at least one such
  // event.
  std::vector<NopayJson> events(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& e : engine->recorded.events)
      if (e.name == name) out.push_back(e.props);
    return out;
  }

  // Must stay above tester, which takes its address: members are built in this order and destroyed
  // in reverse, so the clock outlives its user.
  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
};

TEST_F(NopayBcEndedPageTest, ContinueShowsOnlyForASignedInExpiredFlowCWithStage2Open) {
  struct Case {
    const char* name;
    bool flowC;
    bool signedIn;
    const char* reason;
    bool stage2Open;
    bool shows;
  };
  // The first row is the one that shows the button. Each later row changes a single input of it,
  // so a failing row points at the condition that was dropped.
  const Case cases[] = {
      {"flow C, signed in, expired, open", true, true, "expired", true, true},
      {"a guest gets the gate instead", true, false, "expired", true, false},
      {"stopped", true, true, "stopped", true, false},
      {"stage 2 closed", true, true, "expired", false, false},
      {"flow B", false, true, "expired", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one engine, and the check of the full name list below would otherwise also
    // see the events of earlier rows.
    engine->recorded.events.clear();
    NopayHomeView v;
    v.signedIn = c.signedIn;
    v.bc = bcView(c.stage2Open);
    Task<std::string> shown = open(v, {c.reason, false, std::nullopt, std::nullopt}, c.flowC);
    EXPECT_EQ(tester.exists(Key("nopay-ended-continue")), c.shows);
    if (c.shows) {
      EXPECT_TRUE(tester.findText("Continue for 20 min"));
    }

    // The screen first, then the end: one of each.
    const auto names = engine->recorded.names();
    // Asserted rather than expected, because the lookups at index 0 below need both events to
    // exist.
    ASSERT_EQ(names, (std::vector<std::string>{"nopay_screen_shown", "nopay_end_shown"}));
    const NopayJson screen = events("nopay_screen_shown")[0];
    EXPECT_EQ(screen.value("screen", ""), c.flowC ? "C8" : "B11");
    EXPECT_EQ(screen.value("state", ""), c.reason);
    // The state carries the end's reason, while the variant tells whether the continue button was
    // offered. A missing variant reads as the empty default, so rows without the button accept
    // both.
    EXPECT_EQ(screen.value("variant", ""), c.shows ? "bonus" : "");
    EXPECT_EQ(events("nopay_end_shown")[0].value("reason", ""), c.reason);

    // Leaves through a button that is there in every row, which brings the navigator back to its
    // base before the next row opens a page.
    tester.tap(Key("nopay-ended-think"));
    settle();
    ASSERT_TRUE(shown.done());
    EXPECT_EQ(shown.get(), "later");
  }
}

TEST_F(NopayBcEndedPageTest, WhatTheTestProved) {
  auto chips = [](std::vector<std::pair<NopayCheckCategory, NopayChipState>> list) {
    std::vector<NopayChip> out;
    for (auto [category, state] : list) out.push_back({category, state});
    return out;
  };
  using C = NopayCheckCategory;
  using S = NopayChipState;
  NopayHomeView all;
  all.chips = chips({{C::foreign, S::ok},
                     {C::video, S::ok},
                     {C::social, S::ok},
                     {C::messenger, S::ok},
                     {C::localDirect, S::ok}});
  // The empty city checks that the place line is then the country alone, with no separator after
  // it. The failed social check must not appear among the opened ones.
  NopayHomeView some;
  some.exitPlace = {"NL", "Netherlands", ""};
  some.chips = chips({{C::localDirect, S::ok}, {C::video, S::ok}, {C::social, S::failed}});
  NopayHomeView pair = pairView();
  pair.ruDirect = true;
  pair.directCountryName = "Russia";
  // This view carries a speed and is used for both flows below, so only the flowC flag decides
  // whether the speed line appears.
  pair.bc = bcView(false, 42);
  NopayHomeView codeOnly;
  codeOnly.exitPlace = {"DE", "", ""};
  // A check run twice lists twice, as flow A's page lists it; an empty entry is no pair.
  NopayHomeView repeated;
  repeated.chips = chips({{C::video, S::ok}, {C::video, S::ok}, {C::messenger, S::failed}});
  repeated.entryPlace = NopayPlace{};
  repeated.bc = bcView(false);

  struct Case {
    const char* name;
    NopayHomeView view;
    std::optional<int64_t> used;
    bool flowC;
    std::vector<std::string> lines;
  };
  // Used time is split into minutes and seconds: 125 gives 2 min 5 s. A negative value such as -3
  // is raised to zero and still gives a line, while an absent value gives none. When foreign,
  // video, social and messenger all opened, one fixed phrase replaces the "Opened:" list.
  const Case cases[] = {
      {"all four opened, local direct not counted",
       all,
       std::nullopt,
       false,
       {"Foreign sites, video, social networks and messengers opened"}},
      {"a list in chip order, local direct and failures left out",
       some,
       125,
       false,
       {"Netherlands", "2 min 5 s in the VPN", "Opened: Video"}},
      {"a pair with direct sites and the speed of flow C",
       pair,
       -3,
       true,
       {"Germany \u00b7 Frankfurt", "0 min 0 s in the VPN", "Sites of Russia directly",
        "Through the entry in Russia \u00b7 Moscow", "Speed reached: 42 Mbit/s"}},
      {"flow B shows no speed",
       pair,
       std::nullopt,
       false,
       {"Germany \u00b7 Frankfurt", "Sites of Russia directly",
        "Through the entry in Russia \u00b7 Moscow"}},
      {"a place with only a code is no line", codeOnly, std::nullopt, false, {}},
      {"a repeated check as on flow A's page, no speed without a number",
       repeated,
       std::nullopt,
       true,
       {"Opened: Video, Video"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NopayEndInfo end{"expired", false, std::nullopt, c.used};
    std::vector<std::string> flowA = nopayEndSummary(c.view, end);
    // Flow A's summary has no speed line, so the expected one is added at its end. In the flow C
    // pair row that makes four shared lines plus "Speed reached: 42 Mbit/s". The repeated row is
    // flow C too, but has no number and gets nothing added.
    if (c.flowC && c.view.bc && c.view.bc->speedMbps) flowA.push_back(c.lines.back());
    EXPECT_EQ(nopayBcProvedLines(c.view, end, c.flowC), c.lines);
    EXPECT_EQ(c.lines, flowA) << "flow A's summary plus the speed";
  }
}

TEST_F(NopayBcEndedPageTest, PriceLinesFollowTheRouteAndTheFlow) {
  const NopayPriceStrings withTrial = gatewayPrices(true);
  const NopayPriceStrings noTrial = gatewayPrices(false);
  NopayHomeView single;
  single.exitPlace = {"DE", "Germany", ""};
  single.prices = withTrial;
  NopayHomeView pair = pairView();
  pair.prices = withTrial;
  NopayHomeView pairNoTrial = pairView();
  pairNoTrial.prices = noTrial;

  // A pair prefers its own trial line and falls back to the single one. The rows below dereference
  // the result, so withTrial has to supply at least one of the two.
  const auto pairTrial = withTrial.pairTrial() ? withTrial.pairTrial() : withTrial.trial();
  struct Case {
    const char* name;
    NopayHomeView view;
    bool flowC;
    std::optional<std::string> keep;
    std::optional<std::string> trial;
  };
  // The expected texts come from the same price strings the page uses, so this checks which line
  // is chosen for a route and flow, not how it is worded.
  const Case cases[] = {
      {"single", single, false, npPrice(withTrial.keepOne()), npPrice(*withTrial.trial())},
      {"pair, flow B", pair, false, npPrice(withTrial.keepPair()), npPrice(*pairTrial)},
      {"pair, flow C: the short line", pair, true, npPrice(withTrial.keepPairShort()),
       npPrice(*pairTrial)},
      {"no trial, no week", pairNoTrial, false, npPrice(noTrial.keepPair()),
       noTrial.trial() ? std::optional(npPrice(*noTrial.trial())) : std::nullopt},
      {"no prices", pairView(), false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NopayBcEndedPrices prices = nopayBcEndedPrices(c.view, c.flowC);
    EXPECT_EQ(prices.keep, c.keep);
    EXPECT_EQ(prices.trial, c.trial);
  }
}

TEST_F(NopayBcEndedPageTest, FlowBWithAPairAndNoPricesShowsNoPriceLineNoWeekButTheAnswers) {
  NopayHomeView v = pairView();
  v.ruDirect = true;
  v.directCountryName = "Russia";
  // Built by hand instead of with bcView() because the quiz answers are needed, while stage 2 and
  // the speed stay at their defaults.
  auto bc = std::make_shared<NopayBcView>();
  NopayQuizAnswers answers;
  answers.purpose = NopayQuizPurpose::speed;
  answers.entry = NopayQuizEntry::yes;
  bc->answers = answers;
  v.bc = bc;
  Task<std::string> shown = open(v, {"expired", false, std::nullopt, std::nullopt}, false);
  // Missing prices remove the price line and the week button, but the keep button has to stay
  // usable without them.
  EXPECT_TRUE(tester.exists(Key("nopay-ended-keep")));
  EXPECT_FALSE(tester.exists(Key("nopay-ended-week")));
  EXPECT_FALSE(tester.exists(Key("nopay-ended-continue")));
  EXPECT_TRUE(tester.findText(npTr("end_title")));
  // The answer chips and both scheme lines, the second through the entry's city.
  for (const std::string& chip : nopayAnswerChips(answers, "Russia", "Russia"))
    EXPECT_TRUE(tester.findText(chip)) << chip;
  EXPECT_TRUE(tester.findText(npBcTr("scheme_foreign")));
  EXPECT_TRUE(tester.findText(npBcTr("scheme_local")));
  EXPECT_EQ(tester.count(byText("Moscow")), 2u);

  // Flow C shows neither chips nor scheme.
  sendBack(tester);
  // The flow B page must be gone before the same view is opened as flow C; otherwise its texts
  // could still be found and the checks for their absence would fail.
  settle();
  Task<std::string> c = open(v, {"expired", false, std::nullopt, std::nullopt}, true);
  EXPECT_FALSE(tester.findText(npBcTr("scheme_foreign")));
  EXPECT_TRUE(tester.findText(npBcTr("c8_title")));
}

TEST_F(NopayBcEndedPageTest, ATrafficCapWhileAwayShowsTheLabelAndTheCapText) {
  // The time is present but its value is irrelevant, since the cap text is looked up without one.
  const NopayEndInfo capped{"traffic_cap", true, WallTime{}, std::nullopt};
  Task<std::string> shown = open(NopayHomeView{}, capped, false);
  EXPECT_TRUE(tester.findText(npTr("end_away_label")));
  EXPECT_TRUE(tester.findText(npTr("end_cap_text")));
  EXPECT_EQ(events("nopay_end_shown")[0].value("unseen", false), true);
}

TEST_F(NopayBcEndedPageTest, EveryWayOutAnswersItsActionOnce) {
  // Signed in, trial prices and an open stage 2 together put every button on the flow C page, so
  // each row finds the control it taps.
  NopayHomeView v;
  v.signedIn = true;
  v.exitPlace = {"DE", "Germany", ""};
  v.prices = gatewayPrices(true);
  v.bc = bcView(true);
  struct Case {
    const char* key;  // none: the back gesture
    const char* action;
  };
  // Think, close and the back gesture share the answer "later"; the other three buttons have an
  // answer of their own.
  const Case cases[] = {{"nopay-ended-keep", "keep"},      {"nopay-ended-week", "card_trial"},
                        {"nopay-ended-continue", "bonus"}, {"nopay-ended-think", "later"},
                        {kNopayBcCloseKey, "later"},       {nullptr, "later"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    engine->recorded.events.clear();
    Task<std::string> shown = open(v, {"expired", false, std::nullopt, std::nullopt}, true);
    if (c.key) {
      tester.tap(Key(c.key));
      tester.tap(Key(c.key));  // a second tap while it leaves
    } else {
      sendBack(tester);
    }
    settle();
    ASSERT_TRUE(shown.done());
    EXPECT_EQ(shown.get(), c.action);
    const auto actions = events("nopay_end_action");
    // Exactly one event despite the double tap. The route check below also shows that the second
    // tap did not pop the base route.
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].value("action", ""), c.action);
    EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
  }
}

TEST_F(NopayBcEndedPageTest, TheInertEngineShowsTheTextsOfTheHiddenView) {
  // Pushed directly because open() passes the fixture's fake engine. The page has to manage with
  // whatever view this engine returns, without a setView() beforehand.
  NopayEngineOff off;
  Task<std::string> shown = pushNopayBcEnded(*testNavigator(tester), off,
                                             {"stopped", false, std::nullopt, std::nullopt}, false);
  settle();
  EXPECT_TRUE(tester.exists(Key("nopay-ended-b")));
  EXPECT_TRUE(tester.findText(npTr("end_text")));
  EXPECT_FALSE(tester.exists(Key("nopay-ended-week")));
  // The last name is the topmost route. Flow A's page is pushed under this same name in its own
  // test.
  EXPECT_EQ(routeNames(tester).back(), kNopayEndedRoute);
}

}  // namespace
}  // namespace quelvo::testing

// The gate page of flow C headless: what it counts as proved, its minutes, its events, and how
// each way out closes it.
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "features/nopay/flow_bc/nopay_bc_kit.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_c/nopay_c_gate_page.h"
#include "features/nopay/home/nopay_engine.h"
#include "features/nopay/ui/nopay_tr.h"
#include "foundation/microtask.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/my_api/endpoint_config.h"
#include "services/my_api/site_endpoint.h"
#include "support/nopay/fake_nopay_engine.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/navigator.h"
#include "widgets/route.h"

namespace quelvo::testing {
namespace {

// Feeds hand-built home views to the gate's pure helpers and to the real page, then checks the
// derived facts, the recorded events and the route's result. The view's 10 minutes and the B/C
// view's 5 and 20 differ on purpose, so a wrong source shows up as a wrong number; the speed is
// dropped when no B/C view is built. In the fixture, open sets the view on the fake engine before
// the page is built and pushed, and the typed result lands in answer. Frames and microtasks move
// when a test pumps or drains them, so settle comes before the checks on answer.
NopayHomeView gateView(std::vector<NopayChip> chips, std::optional<int64_t> speed, bool withBc) {
  NopayHomeView v;
  v.flow = NopayFlow::c;
  v.minutes = 10;
  v.directCountryName = "Russia";
  v.chips = std::move(chips);
  if (withBc) {
    auto bc = std::make_shared<NopayBcView>();
    bc->flow = NopayFlow::c;
    bc->minutes = 5;
    bc->stage2Minutes = 20;
    bc->speedMbps = speed;
    v.bc = bc;
  }
  return v;
}

TEST(NopayGateFacts, OkAndAppliedChecksAndTheSpeedAreProvedInOrder) {
  Translations::setLocale(LocaleTag::parse("en_US"));
  // One chip for each of five states. Video is ok and localDirect is applied, so these two become
  // texts, in chip order; the unverified, failed and pending chips drop out, and the speed follows
  // as the last entry.
  const std::vector<NopayChip> chips = {
      {NopayCheckCategory::video, NopayChipState::ok},
      {NopayCheckCategory::social, NopayChipState::unverified},
      {NopayCheckCategory::localDirect, NopayChipState::applied},
      {NopayCheckCategory::messenger, NopayChipState::failed},
      {NopayCheckCategory::foreign, NopayChipState::pending},
  };
  const NopayGateFacts facts = nopayGateFacts(gateView(chips, 48, true));
  EXPECT_EQ(facts.proved, (std::vector<std::string>{"Video", "Sites of Russia directly",
                                                    npBcTr("c3_mbps", {{"n", "48"}})}));
  // The B/C view's 5 wins over the 10 of the home view around it.
  EXPECT_EQ(facts.stage1Minutes, 5);
  EXPECT_EQ(facts.stage2Minutes, 20);

  // Without the B/C view: the view's minutes, 25 for stage 2, and no speed.
  const NopayGateFacts plain = nopayGateFacts(gateView({}, 48, false));
  // gateView ignores the 48 when it builds no B/C view, so with an empty chip list nothing is left
  // to prove.
  EXPECT_TRUE(plain.proved.empty());
  EXPECT_EQ(plain.stage1Minutes, 10);
  // No field set by gateView holds 25 here, so the number has to come from nopayGateFacts itself
  // as its fallback.
  EXPECT_EQ(plain.stage2Minutes, 25);
}

// The action is the coarse answer and the method the fine one: apple and email share "signin" and
// differ in the method alone.
TEST(NopayGateChoices, ActionsAndMethods) {
  EXPECT_EQ(nopayGateAction(NopayGateChoice::apple), "signin");
  EXPECT_EQ(nopayGateAction(NopayGateChoice::email), "signin");
  EXPECT_EQ(nopayGateAction(NopayGateChoice::keep), "keep");
  EXPECT_EQ(nopayGateAction(NopayGateChoice::later), "later");
  EXPECT_EQ(nopayGateMethod(NopayGateChoice::apple), "apple");
  EXPECT_EQ(nopayGateMethod(NopayGateChoice::google), "google");
  EXPECT_EQ(nopayGateMethod(NopayGateChoice::email), "email_signup");
  // The method is optional and stays empty for the two choices that start no sign-in, so no auth
  // attempt can be named after them.
  EXPECT_FALSE(nopayGateMethod(NopayGateChoice::keep));
  EXPECT_FALSE(nopayGateMethod(NopayGateChoice::later));
}

class NopayGatePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translations::setLocale(LocaleTag::parse("en_US"));
    Nopay::resetForTest();
    // The engine is a process-wide setting. Resetting it before this line and again in TearDown
    // keeps one test's engine from reaching the next.
    Nopay::setEngine(engine);
    // One site base, so the links go straight to it.
    EndpointConfig config = EndpointConfig::builtIn();
    config.site = {"https://www.quelvovpn.test", ""};
    EndpointConfig::setCurrentForTest(config);
    // The config is in place before this reset, so whatever the site endpoint works out afterwards
    // starts from the test base.
    SiteEndpoint::resetForTest();
    NavigatorOptions o;
    o.root = true;
    // An empty first page gives the gate something to close onto; after a close the stack must be
    // back to this one route.
    o.routes["/"] = [](BuildContext&, const RouteSettings&) { return SizedBox(0, 0); };
    tester.pumpWidget(Navigator(std::move(o)));
    tester.pump();
  }
  void TearDown() override {
    EndpointConfig::resetForTest();
    SiteEndpoint::resetForTest();
    Nopay::resetForTest();
  }

  // The order matters: the view is on the engine before the route builds the page, so the first
  // frame already shows the state under test.
  void open(NopayHomeView view) {
    engine->setView(std::move(view));
    auto route = std::make_shared<Route>(
        RouteSettings{.name = "Nopay Gate Page", .arguments = {}}, RouteKind::page,
        [this](BuildContext&) { return MakeNopayCGatePage(*engine); });
    // The route's result is untyped, and resultAs turns it into an optional choice. The task stays
    // unfinished while the page is open, which the terms test relies on.
    answer = resultAs<NopayGateChoice>(testNavigator(tester)->pushRoute(route));
    settle();
  }
  // Task continuations run as microtasks, so they are drained after the frames have settled, and
  // one more pump lets the tree take up what they changed.
  void settle() {
    tester.pumpAndSettle();
    drainMicrotasks();
    tester.pump();
  }
  // Returns the props of the matching events in the order they were recorded. An event that was
  // not sent gives an empty list, which is how a test proves its absence.
  std::vector<NopayJson> events(const std::string& name) const {
    std::vector<NopayJson> out;
    for (const auto& e : engine->recorded.events)
      if (e.name == name) out.push_back(e.props);
    return out;
  }

  // Must stay above tester, which takes its address: members are built from top to bottom and
  // destroyed in reverse, so the clock outlives the tester.
  ScopedFakeScheduler clock;
  WidgetTester tester{&clock};
  fake::FakePlatform platform;
  std::shared_ptr<FakeNopayEngine> engine = std::make_shared<FakeNopayEngine>();
  Task<std::optional<NopayGateChoice>> answer;
};

TEST_F(NopayGatePageTest, ItTellsTheScreenOnceAndShowsTheMinutesAndTheProvedBox) {
  open(gateView({{NopayCheckCategory::video, NopayChipState::applied}}, std::nullopt, true));
  // The whole list is compared, so an extra event or another order fails too.
  EXPECT_EQ(
      engine->recorded.names(),
      (std::vector<std::string>{"nopay_screen_shown", "nopay_gate_shown", "nopay_register_shown"}));
  EXPECT_EQ(events("nopay_screen_shown")[0]["screen"], "C5");
  EXPECT_EQ(events("nopay_register_shown")[0]["reason"], "gate");
  EXPECT_TRUE(tester.exists(Key(kNopayGatePageKey)));
  EXPECT_EQ(tester.textOf(Key("nopay-gate-label")), npBcTr("c5_label", {{"m", "5"}}));
  // The 20 is passed twice: as the count that picks the plural form and as the text put in for m.
  EXPECT_EQ(tester.textOf(Key("nopay-gate-text")),
            trPlural("nopay.a2c.c5_text", 20, {{"m", "20"}}));
  EXPECT_TRUE(tester.exists(Key("nopay-gate-proved")));
  EXPECT_TRUE(tester.findText("Video"));
  // The buttons are named by their texts for a screen reader.
  for (const std::string& name :
       {npTr("with_google"), npTr("with_email"), npBcTr("c5_keep"), npTr("not_now")})
    EXPECT_TRUE(tester.exists(byLabel(name))) << name;
  // A rebuild tells nothing again.
  engine->setView(gateView({}, std::nullopt, true));
  // The new view has no chips, so the page has a real change to take up; the count must still be
  // the three events of the opening.
  settle();
  EXPECT_EQ(engine->recorded.events.size(), 3u);
}

TEST_F(NopayGatePageTest, WithNothingProvedTheBoxIsAbsent) {
  // An unverified chip alone proves nothing. Without a B/C view the label falls back to 10 minutes
  // and the text to 25.
  open(gateView({{NopayCheckCategory::video, NopayChipState::unverified}}, std::nullopt, false));
  EXPECT_FALSE(tester.exists(Key("nopay-gate-proved")));
  EXPECT_EQ(tester.textOf(Key("nopay-gate-label")), npBcTr("c5_label", {{"m", "10"}}));
  EXPECT_EQ(tester.textOf(Key("nopay-gate-text")),
            trPlural("nopay.a2c.c5_text", 25, {{"m", "25"}}));
}

TEST_F(NopayGatePageTest, BackClosesWithLaterAndNoAuthAttempt) {
  open(gateView({}, std::nullopt, true));
  sendBack(tester);
  settle();
  ASSERT_TRUE(answer.done());
  // The comparison is with an optional, so a page that closed without a result would fail here,
  // not pass as later.
  EXPECT_EQ(answer.get(), NopayGateChoice::later);
  ASSERT_EQ(events("nopay_gate_action").size(), 1u);
  EXPECT_EQ(events("nopay_gate_action")[0]["action"], "later");
  EXPECT_TRUE(events("nopay_auth_attempt").empty());
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
}

TEST_F(NopayGatePageTest, TheTermsLinksLeaveThePageOpenAndTellNothing) {
  open(gateView({}, std::nullopt, true));
  // Counted after opening, so the events of the page's own appearance are not blamed on the links.
  const size_t before = engine->recorded.events.size();
  tester.tap(Key("nopay-gate-terms"));
  tester.tap(Key("nopay-gate-privacy"));
  // A launch does not have to happen within the tap, so frames and microtasks are driven by hand.
  // The loop ends at the second launch, or after 50 turns so that a missing launch fails the test
  // and does not hang it.
  for (int i = 0; i < 50 && platform.urls->launched.size() < 2; ++i) {
    tester.pump(Duration(100));
    drainMicrotasks();
  }
  EXPECT_FALSE(answer.done());
  EXPECT_EQ(engine->recorded.events.size(), before);
  ASSERT_EQ(platform.urls->launched.size(), 2u);
  EXPECT_NE(platform.urls->launched[0].find("terms-of-use"), std::string::npos);
  EXPECT_NE(platform.urls->launched[1].find("privacy-policy"), std::string::npos);
}

TEST_F(NopayGatePageTest, ADoubleTapClosesOnce) {
  open(gateView({}, std::nullopt, true));
  tester.tap(Key("nopay-gate-email"));
  // Tapped again with no settle in between, so the second tap arrives before the first one's close
  // has been worked through.
  tester.tap(Key("nopay-gate-email"));
  settle();
  ASSERT_TRUE(answer.done());
  EXPECT_EQ(answer.get(), NopayGateChoice::email);
  EXPECT_EQ(events("nopay_gate_action").size(), 1u);
  ASSERT_EQ(events("nopay_auth_attempt").size(), 1u);
  EXPECT_EQ(events("nopay_auth_attempt")[0]["method"], "email_signup");
}

}  // namespace
}  // namespace quelvo::testing

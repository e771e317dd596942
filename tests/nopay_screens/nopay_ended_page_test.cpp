// The ended page of flow A on the fake engine: the body by the end's reason and whether it was
// seen, the summary lines from the checks, the buttons by account, bonus and prices, and every
// way off the page yielding exactly one action with one event.
#include "features/nopay/screens/nopay_ended_page.h"

#include <any>
#include <chrono>
#include <memory>

#include "features/nopay/ui/nopay_tr.h"
#include "nopay_screens_fixture.h"
#include "widgets/route.h"

namespace quelvo::testing {
namespace {

using C = NopayCheckCategory;
using S = NopayChipState;

// Only the trial flag varies. The pair price is on offer in both variants, so whether it is used
// depends on the view having an entry place.
NopayPriceStrings endedPrices(bool trial) {
  NopayPriceStrings prices;
  prices.inputs.hint.route = NopayPriceRoute::gateway;
  prices.inputs.hint.currency = "USD";
  prices.inputs.hint.one = "5";
  prices.inputs.hint.pair = "8";
  prices.inputs.hint.pairAvailable = true;
  prices.inputs.hint.trialAvailable = trial;
  return prices;
}

// Opens the page on the base route of the shared fixture. Tests that open it repeatedly must leave
// it each time, either with close() or by the way out they are testing.
class NopayEndedPageTest : public NopayScreensTest {
 protected:
  // Pushes the page as the flow does; the result is the action it popped with.
  Task<std::optional<NpEndAction>> open(NopayEndInfo end) {
    // The builder captures end by value because it can run after open() has returned, when the
    // parameter no longer exists.
    auto route =
        std::make_shared<Route>(RouteSettings{.name = kNopayEndedRoute, .arguments = {}},
                                RouteKind::page, [this, end](BuildContext&) {
                                  return Widget(std::make_shared<NopayEndedPage>(*engine, end));
                                });
    // The navigator hands back an untyped result, which is converted here to the page's action.
    // Settling before the return means callers can look for widgets at once.
    Task<std::optional<NpEndAction>> result =
        resultAs<NpEndAction>(navigatorOf(*page).pushRoute(route));
    settle();
    return result;
  }
  static NavigatorState& navigatorOf(BuildContext& c) { return *routeOf(c)->navigator(); }
  // Gives "-" for a missing widget, so a comparison fails with a readable difference instead of
  // asking for the text of something that is not there.
  std::string text(const char* key) {
    return tester.exists(Key(key)) ? tester.textOf(Key(key)) : std::string("-");
  }
  // The assertion ends only this helper and not the calling test, so the caller continues with its
  // next case even after a failure here.
  void close(Task<std::optional<NpEndAction>>& shown) {
    tester.tap(Key("nopay-end-later"));
    settle();
    ASSERT_TRUE(shown.done());
  }
};

TEST_F(NopayEndedPageTest, TheBodySaysWhyAndWhenTheTestEnded) {
  // A fixed instant. The expected text formats it with the same npClock() as the page's wording
  // needs, so the result does not depend on the machine's time zone.
  const WallTime at = std::chrono::system_clock::from_time_t(1767000000);
  struct Case {
    NopayEndInfo end;
    bool away;
    std::string body;
  };
  // The away label depends on unseen alone, the body on more. An unseen expiry with a time names
  // that time, the same end when seen does not, and an unseen end without a time falls back to the
  // plain text. A traffic cap keeps its own text either way.
  const std::vector<Case> cases = {
      {{"expired", false, at}, false, npTr("end_text")},
      {{"expired", true, at}, true, npTr("end_away_text", {{"time", npClock(at)}})},
      {{"revoked", true, std::nullopt}, true, npTr("end_text")},
      {{"traffic_cap", true, at}, true, npTr("end_cap_text")},
      {{"traffic_cap", false}, false, npTr("end_cap_text")},
  };
  for (const auto& c : cases) {
    const std::string name = c.end.reason + (c.end.unseen ? " unseen" : " seen");
    auto shown = open(c.end);
    ASSERT_TRUE(tester.exists(Key("nopay-ended"))) << name;
    EXPECT_EQ(text("nopay-end-body"), c.body) << name;
    EXPECT_EQ(tester.exists(Key("nopay-end-away")), c.away) << name;
    EXPECT_EQ(text("nopay-end-title"), npTr("end_title")) << name;
    // The log is not cleared between cases, so the latest event is the one that belongs to this
    // opening. Comparing the whole object also rejects additional properties.
    EXPECT_EQ(events("nopay_screen_shown").back(),
              (NopayJson{{"screen", "A9"}, {"state", c.end.reason}}))
        << name;
    EXPECT_EQ(events("nopay_end_shown").back(),
              (NopayJson{{"reason", c.end.reason}, {"unseen", c.end.unseen}}))
        << name;
    close(shown);
  }
}

TEST_F(NopayEndedPageTest, TheSummaryListsWhatTheTestProvedInItsOrder) {
  // Speed is not among the four checks behind the "all opened" phrase, but it is named when the
  // list is spelled out.
  const std::string foreign = npTr("check_foreign"), speed = npCheckName(C::speed, "");
  const NopayPlace berlin{"de", "Germany", "Berlin"};
  struct Case {
    const char* name;
    std::vector<NopayChip> chips;
    bool pair;
    bool direct;
    std::optional<int64_t> used;
    std::vector<std::string> lines;
  };
  // In the first row the phrase replaces the list and speed goes unmentioned. In the second only
  // foreign and speed remain, as local direct is left out and the video failed. In the third no
  // counted check passed, so there is no opened line, and the direct line comes from the view's
  // ruDirect flag, not from the chip.
  const std::vector<Case> cases = {
      {"all four and speed",
       {{C::foreign, S::ok},
        {C::video, S::ok},
        {C::social, S::ok},
        {C::messenger, S::ok},
        {C::speed, S::ok}},
       false,
       false,
       125,
       {"Germany \u00b7 Berlin", npTr("end_in_vpn", {{"dur", npDuration(125)}}),
        npTr("end_all_opened")}},
      {"foreign and speed, a local direct ok, a video failed",
       {{C::foreign, S::ok}, {C::localDirect, S::ok}, {C::video, S::failed}, {C::speed, S::ok}},
       false,
       false,
       std::nullopt,
       {"Germany \u00b7 Berlin", npTr("end_opened", {{"list", foreign + ", " + speed}})}},
      {"only a local direct ok, the route direct, a pair",
       {{C::localDirect, S::ok}, {C::foreign, S::pending}},
       true,
       true,
       std::nullopt,
       {"Germany \u00b7 Berlin", npTr("check_direct", {{"country", "Russia"}}),
        npTr("end_via_entry", {{"place", "Netherlands \u00b7 Amsterdam"}})}},
  };
  for (const auto& c : cases) {
    NopayHomeView v;
    v.stage = NopayHomeStage::returnWindow;
    v.exitPlace = berlin;
    v.chips = c.chips;
    v.ruDirect = c.direct;
    v.directCountryName = "Russia";
    if (c.pair) v.entryPlace = NopayPlace{"nl", "Netherlands", "Amsterdam"};
    engine->setView(v);
    NopayEndInfo end{"expired"};
    end.usedSeconds = c.used;
    // The lines are checked as returned by the function first and then as drawn, where each has a
    // key with its index: nopay-end-line-0, nopay-end-line-1 and so on.
    EXPECT_EQ(nopayEndSummary(v, end), c.lines) << c.name;
    auto shown = open(end);
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(text(("nopay-end-line-" + std::to_string(i)).c_str()), c.lines[i]) << c.name;
    close(shown);
  }
  // Nothing to say: no box at all.
  engine->setView(NopayHomeView{});
  auto empty = open(NopayEndInfo{"stopped"});
  EXPECT_FALSE(tester.exists(Key("nopay-end-summary")));
  close(empty);
}

TEST_F(NopayEndedPageTest, TheButtonsFollowTheAccountTheBonusAndThePrices) {
  struct Case {
    const char* name;
    bool signedIn;
    bool bonus;
    std::optional<NopayPriceStrings> prices;
    bool pair;
    bool bonusButton;
    bool week;
  };
  // The bonus button needs a bonus and a guest: the signed-in row with a bonus does not get it.
  // The week button depends on the trial price and not on the account, so prices without a trial
  // leave it out.
  const std::vector<Case> cases = {
      {"guest with a bonus, no prices", false, true, std::nullopt, false, true, false},
      {"signed in with a bonus", true, true, endedPrices(true), false, false, true},
      {"guest pair, no trial", false, false, endedPrices(false), true, false, false},
      {"pair with a trial", true, false, endedPrices(true), true, false, true},
  };
  for (const auto& c : cases) {
    NopayHomeView v;
    v.signedIn = c.signedIn;
    v.bonusAvailable = c.bonus;
    v.prices = c.prices;
    v.exitPlace = NopayPlace{"de", "Germany", "Berlin"};
    if (c.pair) v.entryPlace = NopayPlace{"nl", "Netherlands", "Amsterdam"};
    engine->setView(v);
    auto shown = open(NopayEndInfo{"expired"});
    EXPECT_EQ(text("nopay-end-keep"), npTr("cta_keep")) << c.name;
    EXPECT_EQ(tester.exists(Key("nopay-end-bonus")), c.bonusButton) << c.name;
    EXPECT_EQ(tester.exists(Key("nopay-end-week")), c.week) << c.name;
    // Without prices the keep button stays and only its price line goes.
    if (c.prices) {
      EXPECT_EQ(text("nopay-end-keep-price"),
                npPrice(c.pair ? c.prices->keepPair() : c.prices->keepOne()))
          << c.name;
    } else {
      EXPECT_FALSE(tester.exists(Key("nopay-end-keep-price"))) << c.name;
    }
    if (c.week) {
      EXPECT_EQ(text("nopay-end-week"), tr("nopay.a2c.c8_week", TrNamedArgs{})) << c.name;
      // The line is dereferenced below, so every row that expects the week button must have prices
      // with a trial for its route.
      const auto line = c.pair ? c.prices->pairTrial() : c.prices->trial();
      EXPECT_EQ(text("nopay-end-week-price"), npPrice(*line)) << c.name;
    }
    // Every control is named for a screen reader.
    for (const char* key : {"nopay-end-keep", "nopay-end-bonus", "nopay-end-week",
                            "nopay-end-later", "nopay-end-close"}) {
      if (!tester.exists(Key(key))) continue;
      const std::string label =
          std::string(key) == "nopay-end-close" ? npTr("end_close") : tester.textOf(Key(key));
      EXPECT_TRUE(tester.exists(byLabel(label))) << c.name << " " << key;
      EXPECT_EQ(label.find("nopay."), std::string::npos) << "no English text for " << key;
    }
    close(shown);
  }
}

TEST_F(NopayEndedPageTest, EveryWayOffThePageYieldsOneActionWithOneEvent) {
  // The bonus and the trial prices bring up both optional buttons. The account is left at its
  // default, because a signed-in user would not see the bonus button that one row taps.
  NopayHomeView v;
  v.bonusAvailable = true;
  v.prices = endedPrices(true);
  engine->setView(v);
  struct Case {
    const char* how;
    NpEndAction action;
    const char* wire;
  };
  // The first field doubles as the widget key to tap, except for "back", which selects the
  // gesture. Three ways out share the action later.
  const std::vector<Case> cases = {
      {"nopay-end-keep", NpEndAction::keep, "keep"},
      {"nopay-end-bonus", NpEndAction::bonus, "bonus"},
      {"nopay-end-week", NpEndAction::cardTrial, "card_trial"},
      {"nopay-end-later", NpEndAction::later, "later"},
      {"nopay-end-close", NpEndAction::later, "later"},
      {"back", NpEndAction::later, "later"},
  };
  for (const auto& c : cases) {
    engine->recorded.events.clear();
    auto shown = open(NopayEndInfo{"expired"});
    if (std::string(c.how) == "back") {
      sendBack(tester);
      // The second gesture arrives while the page is leaving; it must neither log another action
      // nor pop the base route underneath.
      sendBack(tester);
    } else {
      // A double tap still counts once.
      tester.tap(Key(c.how));
      tester.tap(Key(c.how));
    }
    settle();
    ASSERT_TRUE(shown.done()) << c.how;
    EXPECT_EQ(shown.get(), c.action) << c.how;
    // Comparing the complete list checks the count, the name sent for the action and the absence
    // of other properties in one step.
    EXPECT_EQ(events("nopay_end_action"), (std::vector<NopayJson>{{{"action", c.wire}}})) << c.how;
    EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"})) << c.how;
  }
}

}  // namespace
}  // namespace quelvo::testing

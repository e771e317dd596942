// The fixer's solution cards on their own: the route diagram and where its links lie, the place
// flags, the price lines, the apply steps and notices without actions.
#include <gtest/gtest.h>

#include "features/autofix/autofix_progress_views.h"
#include "features/autofix/autofix_solution_cards.h"
#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/canvas.h"
#include "widgets/home/service_place_flag.h"

namespace quelvo {
namespace {

// Region and city are built from the country first, because the last use moves it. "DE" gives
// region "r-DE" and city "City DE".
AutofixPlace autofixCardsPlace(std::string country, std::optional<int64_t> rtt = {}) {
  AutofixPlace p;
  p.region = "r-" + country;
  p.city = "City " + country;
  p.country = std::move(country);
  p.rttMs = rtt;
  return p;
}

// Returns the city unchanged, so expected texts such as "City DE" do not depend on a language.
const AutofixPlaceNamer kAutofixCardsNamer = [](const AutofixPlace& p) { return p.city; };

Widget autofixCardsOnPage(Widget card) {
  return SizedBox({.width = 420, .child = Column({std::move(card)})});
}

// With only an entry the card itself is shown but the diagram is left out, since a route has no
// end without an exit. Adding the exit to the same solution brings it in.
TEST(AutofixCards, TheRouteDiagramNeedsBothPlaces) {
  AutofixSolution s;
  s.kind = AutofixKind::splitExisting;
  s.entry = autofixCardsPlace("RU", 18);
  WidgetTester t;
  t.pumpWidget(autofixCardsOnPage(AutofixSolutionCard(s, false, kAutofixCardsNamer, nullptr)));
  EXPECT_TRUE(t.exists(byKey(Key("autofix-solution-split_existing"))));
  EXPECT_FALSE(t.exists(byKey(Key("autofix-route"))));
  s.exit = autofixCardsPlace("DE");
  t.pumpWidget(autofixCardsOnPage(AutofixSolutionCard(s, false, kAutofixCardsNamer, nullptr)));
  EXPECT_TRUE(t.exists(byKey(Key("autofix-route"))));
  EXPECT_TRUE(t.exists(byText(tr("autofix_route_entry"))));
  EXPECT_TRUE(t.exists(byText("City DE")));
}

TEST(AutofixCards, TheLinksSitBetweenTheDiscs) {
  RecordingCanvas canvas;
  AutofixRouteLinks().paint(canvas, Size{400, 90});
  std::vector<Rect> lines;
  for (const auto& call : canvas.calls()) {
    // Only filled paths are links; stroked ones are passed over.
    if (call.op == RecordingCall::Op::drawPath && !call.paint.stroke)
      lines.push_back(call.path.bounds());
  }
  ASSERT_EQ(lines.size(), 3u);
  // The numbers fit four columns of 100 in a width of 400, centred at 50, 150, 250 and 350. A link
  // begins 22 after one centre and ends 22 before the next: 50 + 22 = 72 and 150 - 22 = 128, which
  // is 56 wide.
  const double lefts[] = {72, 172, 272};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(lines[i].x, lefts[i]) << i;
    EXPECT_DOUBLE_EQ(lines[i].width, 56) << i;
    // Compares the vertical middle, so the height of a link may change as long as it stays centred
    // on 19.
    EXPECT_DOUBLE_EQ(lines[i].y + lines[i].height / 2, 19) << i;
  }
}

TEST(AutofixCards, FlagsNeedExactlyTwoLetters) {
  WidgetTester t;
  t.pumpWidget(Row({AutofixPlaceFlag("GB", 20)}));
  const auto* flag = dynamic_cast<const ServicePlaceFlagWidget*>(
      t.find(byType<ServicePlaceFlagWidget>())->widget().get());
  ASSERT_TRUE(flag);
  // The code is passed on in lower case, although places carry it in capitals.
  EXPECT_EQ(flag->o.countryCode, "gb");
  // Too long, empty, and the right length but with a digit: each falls back to the globe.
  for (const char* code : {"GBR", "", "1A"}) {
    t.pumpWidget(Row({AutofixPlaceFlag(code, 20)}));
    EXPECT_FALSE(t.exists(byType<ServicePlaceFlagWidget>())) << code;
    EXPECT_TRUE(t.exists(byKey(Key("autofix-place-globe")))) << code;
  }
}

TEST(AutofixCards, PriceLines) {
  AutofixSolution buy;
  buy.kind = AutofixKind::splitBuy;
  // purchase is optional and must be given a value before its fields are set.
  buy.purchase = AutofixPurchase();
  buy.purchase->period = "year";
  buy.purchase->price = "29.99";
  buy.purchase->currency = "USD";
  const std::string yearly = trArgs("autofix_price_second_year", {_price(*buy.purchase)});
  WidgetTester t;
  t.pumpWidget(
      autofixCardsOnPage(Column({AutofixSolutionCard(buy, false, kAutofixCardsNamer, nullptr),
                                 AutofixRecommendedCard(Key("autofix-recommended-1"), buy, true,
                                                        kAutofixCardsNamer, [] {})})));
  // Two matches, one from each card, so both layouts word the second-year price in the same way.
  EXPECT_EQ(t.count(byText(yearly)), 2u);
  EXPECT_TRUE(t.exists(byText(tr("autofix_split_why_ru"))));

  struct Case {
    AutofixKind kind;
    bool samePrice, line;
  } cases[] = {{AutofixKind::changeIp, true, true},
               {AutofixKind::device, true, false},
               {AutofixKind::changeIp, false, false},
               {AutofixKind::splitBuy, true, true}};
  for (const auto& c : cases) {
    AutofixSolution s;
    s.kind = c.kind;
    s.samePrice = c.samePrice;
    t.pumpWidget(autofixCardsOnPage(AutofixSolutionCard(s, false, kAutofixCardsNamer, nullptr)));
    EXPECT_EQ(t.exists(byText(tr("autofix_price_same"))), c.line) << wireName(c.kind);
  }
}

TEST(AutofixCards, ThePlaceRowOfANewAddress) {
  AutofixSolution ip;
  ip.kind = AutofixKind::changeIp;
  WidgetTester t;
  t.pumpWidget(autofixCardsOnPage(AutofixSolutionCard(ip, false, kAutofixCardsNamer, nullptr)));
  // A new address without a target place is still a valid solution; only its place row is left
  // out.
  EXPECT_FALSE(t.exists(byKey(Key("autofix-target"))));
  ip.target = autofixCardsPlace("NL", 31);
  t.pumpWidget(autofixCardsOnPage(AutofixSolutionCard(ip, false, kAutofixCardsNamer, nullptr)));
  EXPECT_TRUE(t.exists(byKey(Key("autofix-target"))));
  EXPECT_TRUE(t.exists(byText(trArgs("autofix_rtt_short", {"31"}))));
}

// Reconnecting is the middle one of steps 0, 1 and 2, so the step before it is done and the one
// after it still waits.
TEST(AutofixCards, ApplyStepsAndNotices) {
  WidgetTester t;
  t.pumpWidget(autofixCardsOnPage(AutofixApplyProgress({.phase = AutofixPhase::reconnecting})));
  EXPECT_TRUE(t.exists(byKey(Key("autofix-apply-step-0-ok"))));
  EXPECT_TRUE(t.exists(byKey(Key("autofix-apply-step-1-running"))));
  EXPECT_TRUE(t.exists(byKey(Key("autofix-apply-step-2-pending"))));

  t.pumpWidget(autofixCardsOnPage(
      AutofixApplyProgress({.phase = AutofixPhase::notHelped, .reconnectTimeout = true})));
  EXPECT_TRUE(t.exists(byText(tr("autofix_reconnect_timeout_text"))));
  // After a reconnect timeout the text explains the wait, and the button for opening Happ is not
  // offered.
  EXPECT_FALSE(t.exists(byKey(Key("autofix-open-happ"))));

  // An empty action list must leave out the whole row of actions, not an empty one.
  t.pumpWidget(autofixCardsOnPage(
      AutofixNoticeCard(Icons::info, kAutofixAccent, "T", "X", std::nullopt, {})));
  EXPECT_FALSE(t.exists(byKey(Key("autofix-notice-actions"))));
}

}  // namespace
}  // namespace quelvo

// The picking page on the fake engine: the probe rows and their order, the summary, the scheme and
// steps of a pair, the screen events and the stop link.
#include "features/nopay/screens/nopay_picking_page.h"

#include "features/nopay/screens/nopay_flow.h"
#include "features/nopay/screens/nopay_picking_parts.h"
#include "features/nopay/ui/nopay_tr.h"
#include "nopay_screens_fixture.h"
#include "support/nopay/live_flow_engine.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"

namespace quelvo::testing {
namespace {

NopayPlace place(const std::string& code, const std::string& name) { return {code, name, ""}; }

// A single-route probe whose name is built from its code, which gives each row a label of its own.
// ok can be true, false or unset, and the time may be missing whatever ok says.
NopayProbeRow probe(const std::string& code, std::optional<bool> ok, std::optional<int64_t> ms) {
  return {place(code, code + " land"), "single", ok, ms};
}

class NopayPickingPageTest : public NopayScreensTest {
 protected:
  // The engine is swapped before the base SetUp, which installs whatever engine holds at that
  // moment. Done afterwards, the base class would have installed the plain fake.
  void SetUp() override {
    engine = live;
    NopayScreensTest::SetUp();
  }
  // The view is set first so that the page builds with the given pick from its first frame. The
  // push task lasts as long as the page, so it is spawned and not waited for.
  void open(NopayPickView pick) {
    NopayHomeView v;
    v.stage = NopayHomeStage::picking;
    v.pick = std::move(pick);
    live->setView(v);
    Task<std::any> pushed = pages().open(*page, kNopayPickingRoute, NopayPickingArgs{live.get()});
    spawn(pushed, "picking page test");
    settle();
    ASSERT_TRUE(tester.exists(Key("nopay-pick-stop")));
  }
  // Counts places whose label is on screen, so the probes passed in need distinct labels.
  size_t rowsShown(const std::vector<NopayProbeRow>& probes) {
    size_t n = 0;
    for (const auto& p : probes)
      if (tester.exists(byText(p.place.label()))) ++n;
    return n;
  }

  std::shared_ptr<LiveFlowEngine> live = std::make_shared<LiveFlowEngine>();
};

TEST(NopayPickingRows, OrderAndChoice) {
  NopayPickView pick;
  // Answered rows come first by time, se at 40 before de at 80, then pl, which answered without a
  // time. After them come the unset fi, despite its 5 ms, and last the failed nl, despite its 20.
  // The entry probe is left out, although it is the fastest of all.
  pick.probes = {probe("de", true, 80),           probe("nl", false, 20),
                 probe("fi", std::nullopt, 5),    probe("se", true, 40),
                 probe("pl", true, std::nullopt), {place("ru", "Home"), "entry", true, 3}};
  std::vector<std::string> order;
  for (const auto& p : nopaySortedSingles(pick)) order.push_back(p.place.country);
  EXPECT_EQ(order, (std::vector<std::string>{"se", "de", "pl", "fi", "nl"}));

  // The chosen place first even when slower, then the three fastest other ok ones.
  pick.probes = {probe("a1", true, 300), probe("b1", true, 10), probe("c1", true, 20),
                 probe("d1", true, 30), probe("e1", true, 40)};
  pick.singlePlace = place("a1", "a1 land");
  std::vector<std::string> rows;
  for (const auto& p : nopayShownRows(pick)) rows.push_back(p.place.country);
  EXPECT_EQ(rows, (std::vector<std::string>{"a1", "b1", "c1", "d1"}));

  // The limit is 100 ms: 99 is still green and 100 is already orange.
  EXPECT_EQ(nopayProbeTimeColor(99), nopay_palette::green);
  EXPECT_EQ(nopayProbeTimeColor(100), nopay_palette::orange);
  // Seconds are rounded to one decimal and not cut: 1234 ms gives 1.2 and 960 ms gives 1.0. The
  // decimal sign comes from the translations.
  EXPECT_EQ(nopaySecondsText(1234), "1" + npTr("decimal_point") + "2");
  EXPECT_EQ(nopaySecondsText(960), "1" + npTr("decimal_point") + "0");
}

TEST_F(NopayPickingPageTest, FourOkSinglesShowFourRowsWithTheChosenPlaceAndThreeWithTheLinkBefore) {
  NopayPickView pick;
  pick.probes = {probe("de", true, 40), probe("nl", true, 50), probe("fi", true, 60),
                 probe("se", true, 120)};
  pick.probesDone = true;
  pick.slowestMs = 120;
  open(pick);
  // No place is chosen yet, so three of the four rows show and the link leads to the rest.
  EXPECT_EQ(rowsShown(pick.probes), 3u);
  EXPECT_TRUE(tester.exists(Key("nopay-pick-show-all")));
  EXPECT_TRUE(tester.exists(byText(
      npTr("pick_answered", {{"ok", "4"}, {"total", "4"}, {"sec", nopaySecondsText(120)}}))));
  tester.tap(Key("nopay-pick-show-all"));
  settle();
  EXPECT_TRUE(tester.exists(Key("nopay-pick-all-sheet")));
  // Closes the sheet with the full list before rows are counted again, so that the count is of the
  // page itself.
  tapBarrier(tester);
  settle();

  // Chooses se, the slowest at 120 ms and so the row left out before. The chosen place is added to
  // the three fastest others, which makes four, and with no row hidden the link goes away.
  pick.singlePlace = pick.probes[3].place;
  NopayHomeView v = live->view();
  v.pick = pick;
  live->setView(v);
  settle();
  EXPECT_EQ(rowsShown(pick.probes), 4u);
  EXPECT_FALSE(tester.exists(Key("nopay-pick-show-all")));
}

TEST_F(NopayPickingPageTest, NoAnswerShowsTheNoneAnsweredSummaryAndOnlyTheLink) {
  NopayPickView pick;
  pick.probes = {probe("de", false, std::nullopt), probe("nl", false, std::nullopt)};
  pick.probesDone = true;
  open(pick);
  // When nothing answered there is no slowest time to tell, so this summary uses its own text
  // without the seconds.
  EXPECT_TRUE(tester.exists(byText(npTr("pick_none_answered", {{"ok", "0"}, {"total", "2"}}))));
  EXPECT_EQ(rowsShown(pick.probes), 0u);
  EXPECT_TRUE(tester.exists(Key("nopay-pick-show-all")));
}

TEST_F(NopayPickingPageTest, APairWithoutEntryShowsTheHomeFlagTwiceAndA3bOnce) {
  NopayPickView pick;
  pick.homeCountry = "ru";
  pick.homeCountryName = "Russia";
  pick.pair = true;
  open(pick);
  // You, and the entry standing in with the home flag; the where line has it too.
  EXPECT_EQ(tester.count(Key("nopay-flag-ru")), 3u);
  EXPECT_TRUE(tester.exists(byText(npTr("pick_step_entry_near"))));
  EXPECT_FALSE(tester.exists(byText(npTr("pick_choose_pair"))));

  NopayHomeView v = live->view();
  // Switches between single and pair while the page stays open. The page was opened as a pair, yet
  // A3 still comes before A3b, and going back and forth adds no repeat of either.
  for (bool pair : {false, true, false}) {
    v.pick.pair = pair;
    live->setView(v);
    settle();
  }
  std::vector<std::string> screens;
  for (const auto& e : events("nopay_screen_shown")) screens.push_back(e.value("screen", ""));
  EXPECT_EQ(screens, (std::vector<std::string>{"A3", "A3b"}));
}

TEST_F(NopayPickingPageTest, TheStopLinkAsksOnceAndAConfirmedStopCancelsThePickAndPops) {
  open({});
  tester.tap(Key("nopay-pick-stop"));
  settle();
  ASSERT_TRUE(dialogShown(tester));
  tester.tap(Key("nopay-pick-stop"));  // under the barrier: nothing
  settle();
  tester.tap(Key("nopay-stop-pick-cancel"));
  settle();
  EXPECT_FALSE(dialogShown(tester));
  EXPECT_TRUE(tester.exists(Key("nopay-pick-stop")));
  // Opening the question and declining it logs nothing. The tap event belongs to the confirmed
  // stop.
  EXPECT_TRUE(events("nopay_tap").empty());

  tester.tap(Key("nopay-pick-stop"));
  settle();
  tester.tap(Key("nopay-stop-pick-confirm"));
  settle();
  // The link was tapped three times in all and one stop was confirmed, so the engine must be told
  // to cancel exactly once.
  EXPECT_EQ(std::count(live->calls.begin(), live->calls.end(), "cancelPick"), 1);
  EXPECT_EQ(events("nopay_tap"), (std::vector<NopayJson>{{{"target", "stop"}}}));
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
}

TEST_F(NopayPickingPageTest, MinimiseSendsCollapseAndLeavesTheSearch) {
  open({});
  tester.tap(Key("nopay-pick-minimize"));
  settle();
  EXPECT_EQ(events("nopay_tap"), (std::vector<NopayJson>{{{"target", "collapse"}}}));
  EXPECT_EQ(routeNames(tester), (std::vector<std::string>{"/"}));
  // Minimising closes the page just as a stop does, but the engine must hear nothing, or the
  // search would not go on in the background.
  EXPECT_TRUE(live->calls.empty());
}

}  // namespace
}  // namespace quelvo::testing

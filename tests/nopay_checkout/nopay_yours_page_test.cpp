// The yours page opened by its route on the fake trial engine: its one screen event, its text
// with and without the direct sentence, the route row of a single and of a pair, and the button
// that closes it.
#include "features/nopay/checkout/nopay_yours_page.h"

#include <algorithm>

#include "nopay_screens/nopay_screens_fixture.h"
#include "utils/page_registry.h"

// Its own namespace: the folder builds as one unit with the other checkout tests.
namespace quelvo::testing::yours_page {
namespace {

NopayOrderPlan plan(bool pair) {
  NopayOrderPlan p;
  p.pair = pair;
  p.countryCode = "DE";
  p.countryName = "Germany";
  p.cityName = "Berlin";
  p.entryCityName = "Amsterdam";
  return p;
}

class NopayYoursPageTest : public NopayScreensTest {
 protected:
  void SetUp() override {
    NopayScreensTest::SetUp();
    PageRegistry::resetForTest();
  }
  // Opens the page by its route, as the switch does; the task ends when the page closes.
  Task<std::any> open(NopayYoursArgs args) {
    Task<std::any> opened = pages().open(*page, kNopayYoursPageRoute, args);
    settle();
    return opened;
  }
  bool shown() {
    const auto names = routeNames(tester);
    return std::find(names.begin(), names.end(), kNopayYoursPageRoute) != names.end();
  }
};

TEST_F(NopayYoursPageTest, ItLogsA8OnceAndItsTextAndRowFollowTheSwitchAndDirect) {
  struct Case {
    bool switched, direct;
    std::string state, text;
  };
  const std::vector<Case> cases = {
      {true, false, "switched", tr("nopay.a4.yours_text")},
      {false, false, "ready", tr("nopay.a4.yours_text_ready")},
      {true, true, "switched", tr("nopay.a4.yours_text") + " " + tr("nopay.a4.yours_text_direct")},
      {false, true, "ready",
       tr("nopay.a4.yours_text_ready") + " " + tr("nopay.a4.yours_text_direct")},
  };
  for (const auto& c : cases) {
    engine->recorded.events.clear();
    auto opened = open({engine.get(), plan(false), c.switched, c.direct});
    ASSERT_TRUE(shown());
    const auto screens = events("nopay_screen_shown");
    ASSERT_EQ(screens.size(), 1u) << c.state;
    EXPECT_EQ(screens[0]["screen"], "A8");
    EXPECT_EQ(screens[0]["state"], c.state);
    EXPECT_EQ(tester.textOf(Key("nopay-yours-text")), c.text);
    EXPECT_EQ(tester.exists(Key("location-tile-split")), c.direct) << c.state;
    tester.tap(Key("nopay-yours-go"));
    settle();
    EXPECT_FALSE(shown()) << "yours_go closes the page";
    EXPECT_TRUE(opened.done());
  }
}

TEST_F(NopayYoursPageTest, APairShowsItsEntryUnderTheExitCityASingleDoesNot) {
  auto pair = open({engine.get(), plan(true), true, false});
  EXPECT_EQ(tester.textOf(Key("location-tile-details")),
            "Berlin \u00B7 " + tr("nopay.a.row_entry", {{"city", "Amsterdam"}}));
  ASSERT_TRUE(completeRoute(tester, kNopayYoursPageRoute));

  NopayOrderPlan single = plan(false);
  single.cityName.clear();
  auto one = open({engine.get(), single, true, false});
  EXPECT_FALSE(tester.exists(Key("location-tile-details"))) << "no city, no entry: no line";
  EXPECT_TRUE(tester.exists(byText("Germany")));
  ASSERT_TRUE(completeRoute(tester, kNopayYoursPageRoute));
}

// A notice shown while the page is up floats above "yours_go", which stays uncovered and takes
// its tap.
TEST_F(NopayYoursPageTest, ANoticeLeavesTheButtonUncovered) {
  auto opened = open({engine.get(), plan(false), true, false});
  ASSERT_NE(rootSnackBars(), nullptr);
  rootSnackBars()->show({.message = "Connected", .duration = Duration(60000)});
  settle();
  ASSERT_TRUE(tester.exists(Key("snack-bar")));
  const Rect bar = tester.rectOf(Key("snack-bar"));
  const Rect go = tester.rectOf(Key("nopay-yours-go"));
  EXPECT_GT(go.height, 0);
  EXPECT_LE(bar.bottom(), go.top()) << "the bar covers the button";
  tester.tap(Key("nopay-yours-go"));
  settle();
  EXPECT_TRUE(opened.done()) << "the button under the notice takes its tap";
  rootSnackBars()->removeCurrent();
}

}  // namespace
}  // namespace quelvo::testing::yours_page

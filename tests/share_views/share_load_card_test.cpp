// The share-load card and strip: what a measured and an unmeasured report show, the buy action,
// and the capacity calculator's answers as the device count is typed.
#include "widgets/share_load/share_load_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/share_load/share_load_bar.h"
#include "widgets/share_load/sharing_capacity.h"

namespace quelvo::testing {
namespace {

// Puts the share-load card, the strip and the bar painter through reports built from JSON, and
// reads the outcome from widget keys, shown text or recorded canvas calls. The reports pass
// through ShareLoad::fromJson, so its defaults for absent fields take part in the expectations,
// and a report it refused could not be dereferenced here. The card tests share a fixture with one
// tester and one buy counter, and a further show pumps the next card into that same tester. The
// painter test pumps no widget and checks the order of canvas calls instead.
ShareLoad report(nlohmann::json fields) { return *ShareLoad::fromJson(fields); }

// These three fields together bring up the capacity calculator. The limit of 3 is the divisor
// behind the service counts expected below.
const nlohmann::json kKeyed = {{"kestrix_count_semantics", kSharingCapacitySemantics},
                               {"kestrix_key_limit", 3},
                               {"kestrix_key_window_hours", 24}};

class ShareLoadCardTest : public ::testing::Test {
 protected:
  void show(const ShareLoad& load, bool chart = true) {
    tester.pumpWidget(ShareLoadCard(
        {.key = Key("card"), .load = load, .onBuy = [this] { ++buys; }, .showChart = chart}));
  }
  WidgetTester tester;
  int buys = 0;
};

TEST_F(ShareLoadCardTest, MeasuredZonesShowPillBarChartAndBuyOutsideGreen) {
  struct Case {
    int now;
    bool buy;
  };
  // The report names no thresholds, so the defaults of 60 and 85 apply: 30 is green, 70 yellow and
  // 90 red. The -1 among the hourly values must not keep the chart away.
  for (const Case& c : std::vector<Case>{{30, false}, {70, true}, {90, true}}) {
    show(report({{"measured", true}, {"now_pct", c.now}, {"hourly", {10, -1, 50}}}));
    EXPECT_TRUE(tester.exists(Key("share-load-pill"))) << c.now;
    EXPECT_TRUE(tester.exists(Key("share-load-bar"))) << c.now;
    EXPECT_TRUE(tester.exists(Key("share-load-chart"))) << c.now;
    EXPECT_EQ(tester.exists(Key("share-load-buy")), c.buy) << c.now;
  }
  // The loop's last card, at 90, is still on screen and has the buy button.
  tester.tap(Key("share-load-buy"));
  EXPECT_EQ(buys, 1);
  show(report({{"measured", true}, {"now_pct", 90}, {"hourly", {10}}}), false);
  EXPECT_FALSE(tester.exists(Key("share-load-chart"))) << "the host did not ask for it";
}

TEST_F(ShareLoadCardTest, UnmeasuredShowsOnlyTheMeasuringText) {
  // The load of 95 and the hourly values would give a red card with a chart, so this shows that
  // the measured flag overrides them.
  show(report({{"measured", false}, {"now_pct", 95}, {"hourly", {10, 20}}}));
  EXPECT_TRUE(tester.findText(tr("share_load_measuring")));
  for (const char* key : {"share-load-pill", "share-load-bar", "share-load-chart", "share-load-buy",
                          "share-load-capacity"})
    EXPECT_FALSE(tester.exists(Key(key))) << key;
  // One guest takes the singular text and two the plural. The report has no measured field, which
  // reads as unmeasured.
  for (const auto& [guests, text] : {std::pair{1, "Shared: 1 person · measuring"},
                                     std::pair{2, "Shared: 2 people · measuring"}}) {
    tester.pumpWidget(ShareLoadStrip(report({{"guests", guests}}), nullptr, Key("strip")));
    EXPECT_TRUE(tester.findText(text)) << guests;
  }
  EXPECT_FALSE(tester.exists(Key("share-load-strip-bar")));
}

TEST(ShareLoadBarPaint, TheTrackIsOneRoundedBandAndTheFillKeepsItsThickness) {
  RecordingCanvas canvas;
  paintShareLoadBar(canvas, 200, report({{"measured", true}, {"now_pct", 0}}), 10);
  const auto& calls = canvas.calls();
  const auto clip = std::find_if(calls.begin(), calls.end(),
                                 [](const auto& c) { return c.op == RecordingCall::Op::clipPath; });
  ASSERT_NE(clip, calls.end()) << "the bands are cut to the track's rounded outline";
  EXPECT_EQ(clip->path, Path().addRoundedRect({0, 4, 200, 10}, BorderRadius::circular(10)));
  // A save without its restore would leave the clip in force for whatever is painted next on the
  // canvas.
  EXPECT_EQ(canvas.count(RecordingCall::Op::save), canvas.count(RecordingCall::Op::restore));
  // The fill comes after the clip is lifted; a load of 0 still draws it as wide as the thickness.
  const auto restored = std::find_if(
      clip, calls.end(), [](const auto& c) { return c.op == RecordingCall::Op::restore; });
  ASSERT_NE(restored, calls.end());
  // The search starts at the restore, so a path drawn under the clip cannot be taken for the fill.
  const auto fill = std::find_if(restored, calls.end(),
                                 [](const auto& c) { return c.op == RecordingCall::Op::drawPath; });
  ASSERT_NE(fill, calls.end());
  // 0 percent of 200 is 0, raised to the thickness of 10; the rectangle starts at the same height
  // of 4 as the track.
  EXPECT_EQ(fill->path.bounds(), (Rect{0, 4, 10, 10}));
}

TEST_F(ShareLoadCardTest, CapacityFollowsTheTypedDeviceCount) {
  // No measured flag is given, and the calculator shows all the same.
  show(report(kKeyed));
  ASSERT_TRUE(tester.exists(Key("capacity-input")));
  EXPECT_EQ(tester.textOf(Key("capacity-input")), "9");
  EXPECT_EQ(tester.textOf(Key("capacity-result")), "You need 3 VPN services");
  // The count is divided by 3 and rounded up: 10 gives 4 and 10000 gives 3334. Leading zeros do
  // not count, and a null text stands for the invalid message.
  const std::pair<const char*, const char*> counts[] = {{"10", "You need 4 VPN services"},
                                                        {"2", "You need 1 VPN service"},
                                                        {"10000", "You need 3334 VPN services"},
                                                        {"00000009", "You need 3 VPN services"},
                                                        {"10001", nullptr},
                                                        {"0", nullptr},
                                                        {"", nullptr}};
  for (const auto& [typed, text] : counts) {
    tester.enterText(Key("capacity-input"), typed);
    tester.pump();
    EXPECT_EQ(tester.textOf(Key("capacity-result")), text ? text : tr("capacity_invalid")) << typed;
  }
  // The report says nothing of keys in use, so their line carries a dash instead of a number.
  EXPECT_NE(tester.textOf(Key("capacity-keys")).find("\u2014"), std::string::npos)
      << "keys in use unknown";
}

}  // namespace
}  // namespace quelvo::testing

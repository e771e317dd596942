// The switcher's layers and transition values, the size that follows its child, the fractional
// shift, and the dashes of a dashed stroke, on the fake clock.
#include "widgets/animated_switcher.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Mounts small trees in a WidgetTester, moves the fake clock with pump, and reads opacity, size,
// presence or tap counts back by key. The switcher tests call pumpWidget again with the same outer
// structure, so the mounted switcher is updated with a new child instead of being replaced. Linear
// curves make each transition value the elapsed share of the duration: 140 of 280 ms reads 0.5.
// The dash tests need no tree and check the resulting paths directly.
Widget switcher(const std::string& key, std::vector<double>* seen = nullptr) {
  return Align({.alignment = Alignment::topLeft(),
                .child = AnimatedSwitcher(
                    {.key = Key("switcher"),
                     .duration = Duration(280),
                     .switchInCurve = Curves::linear,
                     .switchOutCurve = Curves::linear,
                     .transitionBuilder =
                         [seen](Widget child, double v) {
                           if (seen) seen->push_back(v);
                           // At v = 0.5 the child is half opaque and shifted down by 0.5 * (1 -
                           // 0.5) = 0.25 of its height, 10 of 40 px; at v = 1 the shift is gone.
                           return Opacity(v, FractionalTranslation({0, 0.5 * (1 - v)}, child));
                         },
                     .alignment = Alignment::topCenter(),
                     .child = SizedBox({.key = Key(key), .width = 100.0, .height = 40.0})})});
}

TEST(AnimatedSwitcher, ANewKeyComesInThroughTheBuilderWhileTheOldOneLeavesAndIsDropped) {
  WidgetTester t;
  std::vector<double> seen;
  t.pumpWidget(switcher("a", &seen));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1.0);  // the first child shows at once
  EXPECT_EQ(t.opacityOf(Key("a")), 1.0);

  t.pumpWidget(switcher("b"));
  t.pump(Duration(140));
  EXPECT_TRUE(t.exists(Key("a")));
  EXPECT_TRUE(t.exists(Key("b")));
  EXPECT_NEAR(t.opacityOf(Key("b")), 0.5, 0.05);
  EXPECT_NEAR(t.opacityOf(Key("a")), 0.5, 0.05);

  t.pump(Duration(140));
  // The 280 ms are over by now; one more frame lets a rebuild requested at the end of the
  // transition run before the old key is looked up.
  t.pump();
  EXPECT_FALSE(t.exists(Key("a")));
  EXPECT_EQ(t.opacityOf(Key("b")), 1.0);

  // The same key again only updates the child.
  t.pumpWidget(switcher("b"));
  t.pump();
  EXPECT_EQ(t.count(Key("b")), 1u);
  EXPECT_EQ(t.opacityOf(Key("b")), 1.0);
}

TEST(AnimatedSwitcher, ALeavingChildTakesNoTaps) {
  WidgetTester t;
  int taps = 0;
  auto tree = [&](Widget child) {
    // No duration is given, so the test relies on the default one: still running after 50 ms, over
    // by 450.
    return Align({.alignment = Alignment::topLeft(), .child = AnimatedSwitcher({.child = child})});
  };
  t.pumpWidget(tree(GestureDetector(
      {.key = Key("a"), .onTap = [&taps] { ++taps; }, .child = SizedBox(100, 40)})));
  t.tapAt({50, 20});
  EXPECT_EQ(taps, 1);
  // The new child has no tap handler, so a second count could only come from the leaving one.
  t.pumpWidget(tree(SizedBox({.key = Key("b"), .width = 100.0, .height = 40.0})));
  t.pump(Duration(50));
  t.tapAt({50, 20});
  EXPECT_EQ(taps, 1);  // a is leaving and still painted, but takes nothing
  t.pump(Duration(400));
  EXPECT_FALSE(t.exists(Key("a")));
}

TEST(FractionalTranslation, ShiftsPaintingAndTapsByAShareOfItsSize) {
  WidgetTester t;
  int taps = 0;
  t.pumpWidget(Align(
      {.alignment = Alignment::topLeft(),
       .child = FractionalTranslation({0, 0.5}, GestureDetector({.onTap = [&taps] { ++taps; },
                                                                 .child = SizedBox(100, 40)}))}));
  // Half of 40 is 20, so the child covers y 20 to 60. A tap at 10 would hit only its unshifted
  // place, one at 30 hits the shifted child.
  t.tapAt({50, 10});  // above the shifted child
  EXPECT_EQ(taps, 0);
  t.tapAt({50, 30});
  EXPECT_EQ(taps, 1);
}

class Grower : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class GrowerState : public State<Grower> {
 public:
  Widget build(BuildContext&) override {
    return Align({.alignment = Alignment::topLeft(),
                  .child = AnimatedSize({.key = Key("sized"),
                                         .duration = Duration(220),
                                         .alignment = Alignment::topCenter(),
                                         .child = SizedBox(100, tall ? 200.0 : 100.0)})});
  }
  // Kept in the State so that a change rebuilds the same AnimatedSize with a new child size; a
  // remounted one would show the new size at once.
  bool tall = false;
};
std::unique_ptr<StateBase> Grower::createState() const { return std::make_unique<GrowerState>(); }

TEST(AnimatedSize, FollowsTheChildsSizeOverTheDurationAndStartsOverFromWhatIsShown) {
  WidgetTester t;
  t.pumpWidget(make<Grower>());
  EXPECT_EQ(t.sizeOf(Key("sized")).height, 100);  // no animation on mount
  auto& s = t.stateOf<GrowerState>(byType<Grower>());
  s.setState([&] { s.tall = true; });
  // This frame passes on the new target; the next 110 of 220 ms bring the height halfway, 100 +
  // 0.5 * 100 = 150.
  t.pump();
  t.pump(Duration(110));
  EXPECT_NEAR(t.sizeOf(Key("sized")).height, 150, 3);
  // Back down halfway: it shrinks from where it stands, not from 200.
  s.setState([&] { s.tall = false; });
  t.pump();
  t.pump(Duration(1));
  const double from = t.sizeOf(Key("sized")).height;
  EXPECT_NEAR(from, 150, 4);
  t.pump(Duration(110));
  EXPECT_LT(t.sizeOf(Key("sized")).height, from);
  EXPECT_GT(t.sizeOf(Key("sized")).height, 100);
  // 1 + 110 + 200 = 311 ms since the turn, well past the 220 ms duration, so the height must be
  // exact.
  t.pump(Duration(200));
  EXPECT_EQ(t.sizeOf(Key("sized")).height, 100);
}

TEST(DashedPath, CutsEachContourIntoDashesRestartingAtItsStart) {
  // Two separate lines of 25: each gives dashes at 0-6, 10-16 and 20-25 (the last one cut).
  Path two;
  // If the pattern ran on between contours, the first line would end 5 into a 6-unit dash and the
  // second would open with a dash of 1 instead of 6.
  two.moveTo(0, 0).lineTo(25, 0).moveTo(0, 10).lineTo(25, 10);
  const auto pieces = dashedPath(two, {6, 4}).flatten();
  ASSERT_EQ(pieces.size(), 6u);
  const std::vector<std::pair<double, double>> spans = {{0, 6}, {10, 16}, {20, 25}};
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_NEAR(pieces[i].front().x, spans[i % 3].first, 1e-6) << i;
    EXPECT_NEAR(pieces[i].back().x, spans[i % 3].second, 1e-6) << i;
    EXPECT_EQ(pieces[i].front().y, i < 3 ? 0 : 10);
  }
  // A dash goes on round a corner; an empty pattern gives the path unchanged.
  Path corner;
  corner.moveTo(0, 0).lineTo(3, 0).lineTo(3, 10);
  const auto bent = dashedPath(corner, {6, 4}).flatten();
  // The path is 3 + 10 = 13 long: one dash covers 0-6, bending at 3, the gap covers 6-10, and the
  // last dash is cut to 10-13.
  ASSERT_EQ(bent.size(), 2u);
  EXPECT_NEAR(dashedPath(corner, {6, 4}).length(), 6 + 3, 1e-6);
  EXPECT_EQ(dashedPath(corner, {}), corner);
}

TEST(DashedPath, ARoundedOutlineDrawsAboutSixTenthsOfItsLength) {
  Path outline;
  outline.addRoundedRect({0, 0, 200, 60}, BorderRadius::circular(14));
  const double full = outline.length();
  const double dashed = dashedPath(outline, {6, 4}).length();
  // The share is 6 / (6 + 4); the tolerance allows for a last period that the end of the outline
  // cuts short.
  EXPECT_NEAR(dashed / full, 0.6, 0.02);
}

}  // namespace
}  // namespace quelvo

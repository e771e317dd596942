// Animations on the fake clock.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Samples the curves directly, then drives controllers, an implicitly animated container and two
// indicators through a WidgetTester. The controller tests mount an empty box and let time pass
// only through pump, so a value follows from the milliseconds pumped. The container test changes
// its State, pumps one frame to set the new target, and only then lets time pass.
TEST(Curves, StartAtZeroEndAtOneAndHaveTheirShape) {
  struct Case {
    const char* name;
    const Curve& curve;
    double atQuarter;  // rough value at t = 0.25
  };
  for (const Case& c :
       {Case{"linear", Curves::linear, 0.25}, Case{"easeIn", Curves::easeIn, 0.09},
        Case{"easeOut", Curves::easeOut, 0.37}, Case{"easeInOut", Curves::easeInOut, 0.13},
        Case{"easeOutCubic", Curves::easeOutCubic, 0.58},
        Case{"easeOutBack", Curves::easeOutBack, 0.85}}) {
    EXPECT_NEAR(c.curve(0), 0, 1e-6) << c.name;
    EXPECT_NEAR(c.curve(1), 1, 1e-6) << c.name;
    EXPECT_NEAR(c.curve(0.25), c.atQuarter, 0.05) << c.name;
  }
  // Back overshoots before it settles.
  double peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, Curves::easeOutBack(i / 100.0));
  EXPECT_GT(peak, 1.05);
}

TEST(Animation, ARepeatingControllerKeepsItsPhaseWhenThePeriodChanges) {
  WidgetTester t;
  t.pumpWidget(SizedBox({}));
  AnimationController c(Duration(1000));
  c.repeat();
  t.pump(Duration(250));
  EXPECT_NEAR(c.value(), 0.25, 0.02);
  // Keeping the elapsed 250 ms instead of the phase would make the value jump to 250 / 2000 =
  // 0.125.
  c.setDuration(Duration(2000));  // a quarter through, and stays there
  t.pump();
  EXPECT_NEAR(c.value(), 0.25, 0.02);
  // 1000 of 2000 ms add half a cycle: 0.25 + 0.5 = 0.75, and the next step reaches 1.25, which
  // wraps to 0.25.
  t.pump(Duration(1000));
  EXPECT_NEAR(c.value(), 0.75, 0.02);
  t.pump(Duration(1000));  // wrapped into the next cycle
  EXPECT_NEAR(c.value(), 0.25, 0.02);
  EXPECT_TRUE(c.isAnimating());
  c.stop();
  EXPECT_FALSE(c.isAnimating());
}

TEST(Animation, ForwardAndReverseReportTheirStatus) {
  WidgetTester t;
  t.pumpWidget(SizedBox({}));
  AnimationController c(Duration(200));
  std::vector<AnimationStatus> seen;
  auto sub = c.addStatusListener([&](AnimationStatus s) { seen.push_back(s); });
  c.forward();
  t.pump(Duration(200));
  c.reverse();
  t.pump(Duration(100));
  EXPECT_NEAR(c.value(), 0.5, 0.01);
  t.pump(Duration(100));
  // The exact list also shows that frames in the middle of a run report no status.
  EXPECT_EQ(seen,
            (std::vector<AnimationStatus>{AnimationStatus::forward, AnimationStatus::completed,
                                          AnimationStatus::reverse, AnimationStatus::dismissed}));
}

class Toggle : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class ToggleState : public State<Toggle> {
 public:
  Widget build(BuildContext&) override {
    // The key and type stay the same in both states, so the container is updated in place and can
    // animate from what it shows.
    return Center(AnimatedContainer({.key = Key("box"),
                                     .duration = Duration(300),
                                     .color = on ? Colors::black : Colors::white,
                                     .width = on ? 200.0 : 100.0,
                                     .height = 50}));
  }
  bool on = false;
};
std::unique_ptr<StateBase> Toggle::createState() const { return std::make_unique<ToggleState>(); }

TEST(Animation, AnImplicitContainerAnimatesSizeAndColourToItsNewTarget) {
  WidgetTester t;
  t.pumpWidget(make<Toggle>());
  EXPECT_EQ(t.sizeOf(Key("box")).width, 100);
  auto& s = t.stateOf<ToggleState>(byType<Toggle>());
  s.setState([&] { s.on = true; });
  t.pump();
  t.pump(Duration(150));
  // 150 of 300 ms: 100 + 0.5 * 100 = 150. The colour is a blend at this point, so it is only
  // checked to have left white.
  EXPECT_NEAR(t.sizeOf(Key("box")).width, 150, 2);
  EXPECT_NE(t.colorOf(Key("box")), Colors::white);
  t.pump(Duration(150));
  EXPECT_EQ(t.sizeOf(Key("box")).width, 200);
  EXPECT_EQ(t.colorOf(Key("box")), Colors::black);
  // With reduced motion the change lands at once.
  t.setReducedMotion(true);
  s.setState([&] { s.on = false; });
  // No time is pumped here, so a width of 100 means the animation was skipped, not finished.
  t.pump();
  EXPECT_EQ(t.sizeOf(Key("box")).width, 100);
}

TEST(Animation, SettlingStopsAtTheFrameCapForEndlessAnimations) {
  WidgetTester t;
  t.pumpWidget(Center(Spinner()));
  // False means that frames were still wanted after 50; the bar with a fixed value comes to rest
  // and gives true.
  EXPECT_FALSE(t.pumpAndSettle(50));
  t.pumpWidget(Center(ProgressBar({.value = 0.5})));
  EXPECT_TRUE(t.pumpAndSettle(50));
}

}  // namespace
}  // namespace quelvo

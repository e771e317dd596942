// Frames that only a painter inside a repaint boundary changed: the rest of the tree is neither
// built, laid out nor painted again, and the semantics revision stays unless the boundary holds
// something that declares semantics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "testing/widget_tester.h"
#include "widgets/animation.h"
#include "widgets/custom_paint.h"
#include "widgets/render.h"
#include "widgets/repaint_boundary.h"
#include "widgets/semantics.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

class StripePainter : public CustomPainter {
 public:
  explicit StripePainter(double v) : v(v) {}
  double v;
  void paint(Canvas& c, Size s) override {
    c.drawRect({0, 0, s.width * v, s.height}, Paint{.color = Colors::black});
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    return static_cast<const StripePainter&>(old).v != v;
  }
};

// A looping painter of a fixed size, at an optional pace; counts its builds.
int g_loopBuilds = 0;
class Looping : public StatefulWidget {
 public:
  Looping() = default;
  explicit Looping(Duration pace, int* builds) : pace(pace), builds(builds) {}
  Duration pace{0};
  int* builds = &g_loopBuilds;
  std::unique_ptr<StateBase> createState() const override;
};
class LoopingState : public State<Looping> {
 public:
  void initState() override {
    ctl_.setFramePace(widget().pace);
    sub_ = ctl_.addListener([this] { setState(); });
    ctl_.repeat();
  }
  void dispose() override { ctl_.stop(); }
  Widget build(BuildContext&) override {
    ++*widget().builds;
    return CustomPaint(
        {.painter = std::make_shared<StripePainter>(ctl_.value()), .size = {80, 80}});
  }
  AnimationController ctl_{Duration(1000)};
  Subscription sub_;
};
std::unique_ptr<StateBase> Looping::createState() const { return std::make_unique<LoopingState>(); }

// A row that counts its builds.
int g_rowBuilds = 0;
class CountedRow : public StatelessWidget {
 public:
  explicit CountedRow(int i) : i(i) {}
  int i;
  Widget build(BuildContext&) const override {
    ++g_rowBuilds;
    return SizedBox(400, 40, Text("row " + std::to_string(i)));
  }
};

// Content whose height and label a test sets.
class Sized : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class SizedState : public State<Sized> {
 public:
  double height = 50;
  std::string label = "calm";
  Widget build(BuildContext&) override {
    return SizedBox(100, height, Semantics({.label = label, .child = SizedBox(100, height)}));
  }
};
std::unique_ptr<StateBase> Sized::createState() const { return std::make_unique<SizedState>(); }

// A square inside a fixed box, placed where a test says, past the box's edge too.
class Drifting : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class DriftingState : public State<Drifting> {
 public:
  double left = 10;
  Widget build(BuildContext&) override {
    return SizedBox(
        100, 50,
        Stack({Positioned(
            {.left = left, .top = 0, .width = 20, .height = 20, .child = SizedBox(20, 20)})}));
  }
};
std::unique_ptr<StateBase> Drifting::createState() const {
  return std::make_unique<DriftingState>();
}

bool declares(WidgetTester& t, const std::string& label) {
  const SemanticsNode tree = collectSemantics(t.view());
  for (const SemanticsNode* n : flattenSemantics(tree))
    if (n->data.label == label) return true;
  return false;
}

TEST(BoundaryFrames, ATickingPainterIsBuiltLaidOutAndPaintedAloneAndItsSiblingsAreNot) {
  WidgetTester t;
  t.setSize({400, 720});
  Widgets rows;
  for (int i = 0; i < 6; ++i) rows.push_back(std::make_shared<CountedRow>(i));
  t.pumpWidget(
      Column({Column(rows), SizedBox(400, 200), Center(RepaintBoundary(make<Looping>()))}));
  const size_t full = t.paintFrame();
  t.pump(RootView::kFrameInterval);
  t.paintFrame();
  const int rowBuilds = g_rowBuilds;
  const uint64_t revision = t.view().semanticsRevision();

  for (int i = 0; i < 5; ++i) {
    const size_t laidOut = laidOutBoxes();
    t.pump(RootView::kFrameInterval);
    ASSERT_FALSE(t.pendingDamage().full);
    // The boundary and its painter, once for the tick; nothing else.
    EXPECT_EQ(laidOutBoxes() - laidOut, 2u);
    // The rows far from the painter are not painted again.
    EXPECT_LT(t.paintFrame(), full / 2);
  }
  EXPECT_EQ(g_rowBuilds, rowBuilds);
  // The painter declares nothing: the semantics stayed as they were.
  EXPECT_EQ(t.view().semanticsRevision(), revision);
  EXPECT_EQ(t.paint().texts().size(), 6u);
}

TEST(BoundaryFrames, LoopsAloneRunAtTheLoopPaceAndARebuildBringsTheNextFrameForward) {
  WidgetTester t;
  t.view().setLoopFrameInterval(RootView::kLoopFrameInterval);
  t.pumpWidget(Column({RepaintBoundary(make<Looping>()), make<Sized>()}));
  t.pump(RootView::kFrameInterval);
  const int builds = g_loopBuilds;
  t.clock().advance(RootView::kLoopFrameInterval * 10);
  EXPECT_NEAR(g_loopBuilds - builds, 10, 1);
  // The loop's value follows the clock, not the frame count.
  auto& loop = t.stateOf<LoopingState>(byType<Looping>());
  const double before = loop.ctl_.value();
  t.clock().advance(RootView::kLoopFrameInterval * 3);
  EXPECT_NEAR(std::fmod(loop.ctl_.value() - before + 1, 1.0), 0.099, 0.002);

  auto& content = t.stateOf<SizedState>(byType<Sized>());
  content.setState([&] { content.label = "alert"; });
  ASSERT_TRUE(t.clock().nextTimerIn());
  EXPECT_LE(*t.clock().nextTimerIn(), RootView::kFrameInterval);
  t.clock().advance(RootView::kFrameInterval);
  EXPECT_TRUE(declares(t, "alert"));
}

TEST(BoundaryFrames, APacedLoopTicksAtItsPaceAndAloneAsksForNoFrameBetween) {
  constexpr Duration kPace{66};
  WidgetTester t;
  t.view().setLoopFrameInterval(RootView::kLoopFrameInterval);
  int slow = 0, quick = 0;
  t.pumpWidget(Column({RepaintBoundary(make<Looping>(kPace, &slow)),
                       RepaintBoundary(make<Looping>(Duration(0), &quick))}));
  t.pump(RootView::kFrameInterval);
  const int slowBefore = slow, quickBefore = quick;
  t.clock().advance(RootView::kLoopFrameInterval * 12);
  EXPECT_NEAR(quick - quickBefore, 12, 1);
  EXPECT_NEAR(slow - slowBefore, 6, 1);

  // Alone, it asks for frames at its own pace.
  t.pumpWidget(Column({RepaintBoundary(make<Looping>(kPace, &slow))}));
  t.pump(RootView::kFrameInterval);
  const int frames = t.view().frameCount();
  const int before = slow;
  t.clock().advance(kPace * 6);
  EXPECT_NEAR(t.view().frameCount() - frames, 6, 1);
  EXPECT_NEAR(slow - before, 6, 1);
}

TEST(BoundaryFrames, AnUnseenViewRunsNoLoopButStillBuildsAndLoopsOnOnceShown) {
  WidgetTester t;
  t.view().setLoopFrameInterval(RootView::kLoopFrameInterval);
  t.pumpWidget(Column({RepaintBoundary(make<Looping>()), make<Sized>()}));
  t.pump(RootView::kFrameInterval);

  t.view().setShown(false);
  const int frames = t.view().frameCount();
  const int builds = g_loopBuilds;
  EXPECT_FALSE(t.clock().nextTimerIn());
  t.clock().advance(std::chrono::seconds(5));
  EXPECT_EQ(t.view().frameCount(), frames);
  EXPECT_EQ(g_loopBuilds, builds);

  // A change while unseen still gets its frame; the loop stays still.
  auto& content = t.stateOf<SizedState>(byType<Sized>());
  content.setState([&] { content.label = "alert"; });
  t.clock().advance(RootView::kFrameInterval);
  EXPECT_TRUE(declares(t, "alert"));
  EXPECT_EQ(g_loopBuilds, builds);
  EXPECT_FALSE(t.clock().nextTimerIn());

  t.view().setShown(true);
  t.clock().advance(RootView::kLoopFrameInterval * 10);
  EXPECT_NEAR(g_loopBuilds - builds, 10, 1);
}

TEST(BoundaryFrames, ContentThatChangesSizeOrSemanticsReachesTheRestOfTheTree) {
  WidgetTester t;
  t.pumpWidget(Column({RepaintBoundary(make<Sized>()), Text("below")}));
  t.pump(RootView::kFrameInterval);
  t.paintFrame();
  auto& content = t.stateOf<SizedState>(byType<Sized>());
  ASSERT_EQ(t.rectOf(byText("below")).y, 50);

  // The same size, another label: a boundary-only frame, whose semantics changed.
  uint64_t revision = t.view().semanticsRevision();
  content.setState([&] { content.label = "alert"; });
  t.pump(RootView::kFrameInterval);
  EXPECT_FALSE(t.pendingDamage().full);
  EXPECT_GT(t.view().semanticsRevision(), revision);
  EXPECT_TRUE(declares(t, "alert"));
  revision = t.view().semanticsRevision();
  t.paintFrame();

  // Taller: the text below moves, so the whole tree is laid out and repainted.
  content.setState([&] { content.height = 90; });
  t.pump(RootView::kFrameInterval);
  EXPECT_TRUE(t.pendingDamage().full);
  EXPECT_EQ(t.rectOf(byText("below")).y, 90);
  EXPECT_GT(t.view().semanticsRevision(), revision);
}

TEST(BoundaryFrames, ABoundaryItsParentMeasuresFirstIsLaidOutWithTheWholeTree) {
  WidgetTester t;
  t.pumpWidget(Column({StretchToTallest(RepaintBoundary(make<Looping>())), Text("below")}));
  t.pump(RootView::kFrameInterval);
  const size_t laidOut = laidOutBoxes();
  const int frames = t.view().frameCount();
  t.pump(RootView::kFrameInterval);
  // More than the boundary and its painter once a frame: the parent's measuring pass ran too.
  EXPECT_GT(laidOutBoxes() - laidOut, 2u * (t.view().frameCount() - frames) + 2);
  EXPECT_EQ(t.rectOf(byText("below")).y, 80);
}

TEST(BoundaryFrames, WhatABoundaryPaintsPastItsBoxReachesTheExtentsAboveIt) {
  WidgetTester t;
  t.pumpWidget(Padding(
      EdgeInsets::all(5),
      Column({Text("above"), Padding(EdgeInsets::all(5), RepaintBoundary(make<Drifting>()))}),
      Key("outer")));
  t.pump(RootView::kFrameInterval);
  t.paintFrame();
  auto& content = t.stateOf<DriftingState>(byType<Drifting>());
  const RenderBox* outer = t.find(Key("outer"))->renderObject();
  const double width = outer->paintExtent.right();
  for (double left : {300.0, 40.0, 500.0}) {
    content.setState([&] { content.left = left; });
    t.pump(RootView::kFrameInterval);
    ASSERT_FALSE(t.pendingDamage().full) << left;
    t.paintFrame();
    // The square's right edge, in the outer box's px.
    const double box = t.rectOf(byType<Drifting>()).x - t.rectOf(Key("outer")).x;
    EXPECT_EQ(outer->paintExtent.right(), std::max(width, box + left + 20)) << left;
  }
}

}  // namespace
}  // namespace quelvo

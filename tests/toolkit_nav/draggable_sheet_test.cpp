// The draggable sheet: snapping, flings, the controller and the inner list's hand-over.
#include <gtest/gtest.h>

#include "testing/nav_tester.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

class DraggableSheetTest : public ::testing::Test {
 protected:
  void mountSheet(double initial, bool snap = true) {
    t.pumpWidget(Stack(
        {DraggableSheet({.key = Key("sheet"),
                         .initialSize = initial,
                         .minSize = 0.2,
                         .maxSize = 0.9,
                         .snap = snap,
                         .snapSizes = {0.2, 0.5, 0.9},
                         .controller = &controller,
                         .builder =
                             [this](BuildContext&, ScrollController& sc) {
                               // The sheet makes this scroll controller and the builder passes it
                               // to the list, which ties the two together for drags and the wheel.
                               // The tests keep the pointer but don't own it, so it is only good
                               // while the sheet is mounted.
                               list = &sc;
                               return Column(
                                   {SizedBox({.height = 40, .child = Text("header")}),
                                    Expanded(ListView({.key = Key("list"),
                                                       .controller = &sc,
                                                       .itemCount = 60,
                                                       .itemBuilder = [](BuildContext&, int i) {
                                                         return SizedBox(
                                                             {.height = 50,
                                                              .child = Text("row " +
                                                                            std::to_string(i))});
                                                       }}))});
                             }})},
        {.fit = StackFit::expand}));
    t.pumpAndSettle();
  }
  double size() { return sheetSize(t, Key("sheet")); }

  DraggableSheetController controller;  // outlives the tree, as a page's would
  WidgetTester t;                       // 400 x 720
  ScrollController* list = nullptr;
};

// The sizes from and settles are fractions of the view's height. A negative dy drags upwards, and
// speed has no sign of its own.
struct SnapCase {
  const char* name;
  double from;
  double dy;
  double speed;
  double settles;
};

TEST_F(DraggableSheetTest, AReleaseSettlesOnTheNextStopWhenFlungAndOnTheNearestOtherwise) {
  // Slow releases go to the nearest stop. From 0.2, 150 up gives 294 pixels or 0.41, past the
  // midpoint of 0.35, so 0.5; 50 up gives 0.27 and falls back. The flings at 600 and 450 lie on
  // either side of the threshold.
  std::vector<SnapCase> cases = {
      {"fast fling up from the bottom", 0.2, -30, 600, 0.5},
      {"fast fling up from the middle", 0.5, -30, 600, 0.9},
      {"fast fling down from the top", 0.9, 30, 600, 0.5},
      {"fast fling down from the bottom stays", 0.2, 20, 900, 0.2},
      {"slow release past the middle", 0.2, -150, 20, 0.5},
      {"slow release near the bottom", 0.2, -50, 20, 0.2},
      {"slow release near the top", 0.5, -220, 20, 0.9},
      {"fling just under the threshold", 0.2, -30, 450, 0.2},
  };
  for (auto& c : cases) {
    mountSheet(c.from);
    // The tester is shared by all cases, so the sheet may still stand where the last one left it.
    // The jump sets the start whether or not mounting again applied the initial size.
    controller.jumpTo(c.from);
    t.pumpAndSettle();
    dragSheet(t, byText("header"), c.dy, c.speed);
    EXPECT_NEAR(size(), c.settles, 1e-6) << c.name;
  }
}

TEST_F(DraggableSheetTest, WithoutSnappingTheSheetStaysWhereItWasLeft) {
  mountSheet(0.2, false);
  // 72 of 720 pixels is 0.1, so 0.2 becomes 0.3 and the high speed adds nothing.
  dragSheet(t, byText("header"), -72, 900);
  EXPECT_NEAR(size(), 0.3, 1e-6);
  dragSheet(t, byText("header"), -1000, 20);
  EXPECT_NEAR(size(), 0.9, 1e-6) << "clamped to the maximum";
}

TEST_F(DraggableSheetTest, TheControllerJumpsAnimatesAndConverts) {
  EXPECT_FALSE(controller.attached());
  mountSheet(0.2);
  ASSERT_TRUE(controller.attached());
  EXPECT_NEAR(controller.pixels(), 144, 1e-6);
  EXPECT_NEAR(controller.pixelsToSize(360), 0.5, 1e-9);
  EXPECT_NEAR(controller.sizeToPixels(0.9), 648, 1e-9);
  // The keyed widget fills the whole height even at size 0.2. That height is the base for the
  // conversions above.
  EXPECT_NEAR(t.sizeOf(Key("sheet")).height, 720, 1e-6);

  auto done = controller.animateTo(0.8, Duration(300), Curves::linear);
  // Halfway along a linear run from 0.2 to 0.8 the size is near 0.5. The wide bounds allow for a
  // frame of delay at the start.
  t.pump(Duration(150));
  EXPECT_GT(size(), 0.3);
  EXPECT_LT(size(), 0.7);
  EXPECT_FALSE(done.done());
  t.pump(Duration(160));
  t.pump();
  EXPECT_NEAR(size(), 0.8, 1e-9);
  EXPECT_TRUE(done.done());

  controller.jumpTo(2.0);
  EXPECT_NEAR(controller.size(), 0.9, 1e-9) << "clamped";
  // Replacing the tree detaches the controller, which then reports 0 instead of its last size.
  t.pumpWidget(Text("gone"));
  EXPECT_FALSE(controller.attached());
  EXPECT_EQ(controller.size(), 0);
}

TEST_F(DraggableSheetTest, TheInnerListDragsTheSheetWhileAtItsTop) {
  mountSheet(0.5, false);
  // Upwards: the sheet grows to its maximum first, the rest scrolls the list.
  t.drag(byText("row 1"), {0, -400}, 20);
  t.pumpAndSettle();
  EXPECT_NEAR(size(), 0.9, 1e-6);
  ASSERT_NE(list, nullptr);
  // Growing from 0.5 to 0.9 uses 288 of the 400 pixels dragged, which leaves about 112 for the
  // list.
  EXPECT_GT(list->offset(), 100);
  // Downwards: the list scrolls back to its top first, then the sheet follows.
  double scrolled = list->offset();
  t.view().pointerDown(t.rectOf(byText("header")).center() + Offset{0, 100});
  // The first part of the move takes the list back to its top, and the other 72 pixels lower the
  // sheet by 0.1, from 0.9 to 0.8.
  t.view().pointerMove(t.rectOf(byText("header")).center() + Offset{0, 100 + scrolled + 72});
  t.view().pointerUp(t.rectOf(byText("header")).center() + Offset{0, 100 + scrolled + 72},
                     Offset{0, 0});
  t.pumpAndSettle();
  EXPECT_EQ(list->offset(), 0);
  EXPECT_NEAR(size(), 0.8, 0.02);
}

// The wheel over the sheet moves it between its stops before its list scrolls, and back down
// only once the list is at its top; a touchpad's stream of small scrolls steps once per stop.
TEST_F(DraggableSheetTest, TheWheelStepsTheSheetBetweenItsStopsBeforeItsListScrolls) {
  mountSheet(0.2);
  // Taken once, while the sheet is at its smallest. The point is near the bottom of the view, so
  // the sheet covers it at every stop.
  const Offset over = t.rectOf(byText("row 1")).center();
  struct Step {
    const char* what;
    double dy;
    int events;  // sent in one go, as a touchpad does
    double size;
    bool scrolled;
  } steps[] = {
      {"one notch opens the sheet to its middle stop", 48, 1, 0.5, false},
      {"a stream of small scrolls goes on to the top stop only", 6, 12, 0.9, false},
      {"at the top the wheel scrolls the list", 48, 1, 0.9, true},
      {"upwards the list scrolls back first", -96, 1, 0.9, false},
      {"then the sheet steps down", -48, 1, 0.5, false},
      {"and down to its bottom stop", -48, 1, 0.2, false},
      {"the bottom stop is the last", -48, 1, 0.2, false},
  };
  // The steps build on each other, so their order matters. The list is 48 down when -96 arrives:
  // that is more than enough to reach its top, yet the rest must not move the sheet in the same
  // step.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // No frame is pumped between the events. The 12 small ones add up to 72, more than the single
    // notch of 48, and must still move the sheet by one stop only.
    for (int i = 0; i < s.events; ++i) t.view().pointerScroll(over, {0, s.dy});
    t.pumpAndSettle();
    EXPECT_NEAR(size(), s.size, 1e-6);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->offset() > 0, s.scrolled) << list->offset();
  }
}

TEST_F(DraggableSheetTest, WithoutSnappingTheWheelMovesTheSheetByItsDelta) {
  mountSheet(0.2, false);
  t.view().pointerScroll(t.rectOf(byText("header")).center(), {0, 72});
  t.pumpAndSettle();
  EXPECT_NEAR(size(), 0.3, 1e-6);
}

}  // namespace
}  // namespace quelvo

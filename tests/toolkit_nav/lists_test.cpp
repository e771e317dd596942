// Lazy lists across and down, reaching an item that is not built yet, and hover tooltips.
#include <gtest/gtest.h>

#include "foundation/microtask.h"
#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Rows of heights nothing can know before building them: 20 to 110 px.
double rowHeight(int i) { return 20 + (i * 37) % 91; }

// The key is how the tests find a row and its rectangle, and its prefix lets them count the rows
// that are built. The height follows from the index alone, so a test can work out a row's size
// without building it: row 500 has 18500 % 91 = 27, which makes 47 px.
Widget rowAt(int i, std::set<int>* built = nullptr) {
  if (built) built->insert(i);
  return SizedBox(
      {.height = rowHeight(i),
       .child = Text("row " + std::to_string(i), {.key = Key("row-" + std::to_string(i))})});
}

TEST(Lists, EnsureItemVisibleReachesARowNeverBuiltOfAThousandOfUnknownHeights) {
  struct Case {
    int index;
    double alignment;
    Duration duration;
  };
  // The cases cover a jump to the top edge, an animated move to the middle, the last row at the
  // bottom edge, and a row near the start. Rows 0 to 2 are 20, 57 and 94 px high, so bringing row
  // 3 to the top takes a scroll of 171 px.
  for (auto c : {Case{500, 0, Duration(0)}, Case{500, 0.5, Duration(300)},
                 Case{999, 1, Duration(0)}, Case{3, 0, Duration(0)} /* built already */}) {
    SCOPED_TRACE(c.index);
    // A fresh tester and controller for each case, so that no rows or scroll offset carry over
    // from the one before.
    WidgetTester t;
    GlobalKey list("list");
    ScrollController ctl;
    t.pumpWidget(Column(
        {SizedBox({.height = 100}),
         Expanded(ListView({.key = list,
                            .controller = &ctl,
                            .itemCount = 1000,
                            .itemBuilder = [](BuildContext&, int i) { return rowAt(i); }}))}));
    std::string row = "row-" + std::to_string(c.index);
    // Makes sure a far row is really unbuilt before it is asked for; row 3 is exempt because it
    // starts out on screen.
    ASSERT_FALSE(t.exists(Key(row)) && c.index > 100);
    auto done = ensureItemVisible(list, c.index, c.alignment, c.duration);
    t.pumpAndSettle();
    // Work resumed from the microtask queue can ask for more frames, so the tree is settled again
    // after the queue is drained.
    drainMicrotasks();
    t.pumpAndSettle();
    ASSERT_TRUE(done.done());
    ASSERT_TRUE(t.exists(Key(row)));
    Rect view = list.currentRect(), item = t.rectOf(Key(row));
    double h = rowHeight(c.index);
    // Alignment shares out the space the row leaves free: 0 puts its top at the window's top, 1
    // its bottom at the window's bottom. In a window 500 px tall at y 100, row 500 with its 47 px
    // at alignment 0.5 belongs at 100 + 0.5 * 453 = 326.5. The box above the list keeps view.y
    // away from 0, so an offset measured from the screen would show.
    double want = view.y + c.alignment * (view.height - h);
    EXPECT_NEAR(item.y, want, 0.5);
    EXPECT_LT(t.count(byKeyPrefix("row-")), 40u) << "only the rows near the window stay built";
  }
}

TEST(Lists, AHorizontalLazyListBuildsOnlyItsVisibleCellsAndScrollsSideways) {
  WidgetTester t;
  std::set<int> built;
  ScrollController ctl;
  GlobalKey strip("strip");
  t.setSize({400, 300});
  t.pumpWidget(Align(
      {.alignment = Alignment::topLeft(),
       .child =
           SizedBox({.width = 400,
                     .height = 80,
                     .child = ListView({.key = strip,
                                        .controller = &ctl,
                                        .axis = Axis::horizontal,
                                        .itemCount = 100,
                                        .itemBuilder =
                                            [&](BuildContext&, int i) {
                                              built.insert(i);
                                              return SizedBox(
                                                  {.width = 100,
                                                   .child = Text(
                                                       "cell " + std::to_string(i),
                                                       {.key = Key("cell-" + std::to_string(i))})});
                                            },
                                        .cacheExtent = 0})})}));
  EXPECT_EQ(built, (std::set<int>{0, 1, 2, 3}));  // the fifth would begin at the right edge
  // A cell sets only its width; its height comes from the strip.
  EXPECT_EQ(t.sizeOf(Key("cell-2")).height, 80);
  EXPECT_EQ(t.rectOf(Key("cell-2")).x, 200);
  EXPECT_NEAR(ctl.maxExtent(), 100 * 100 - 400, 0.5);

  t.drag(strip, {-250, 0});
  t.pumpAndSettle();
  // Only a lower bound, because the scroll may run on past the 250 px of the drag.
  EXPECT_GE(ctl.offset(), 250);
  EXPECT_FALSE(t.exists(Key("cell-0")));
  // A 400 px window can touch at most five cells of 100 px, wherever it stands.
  EXPECT_LE(t.count(byKeyPrefix("cell-")), 5u);

  // Puts the strip at an exact offset for the checks below. The window then spans 250 to 650,
  // which cuts through cells 2 and 6, and cell 3 begins at 300 - 250 = 50.
  ctl.jumpTo(250);
  t.pump();
  std::set<int> shown;
  for (int i = 0; i < 100; ++i)
    if (t.exists(Key("cell-" + std::to_string(i)))) shown.insert(i);
  EXPECT_EQ(shown, (std::set<int>{2, 3, 4, 5, 6}));
  EXPECT_EQ(t.rectOf(Key("cell-3")).x, 50);

  t.drag(strip, {0, -200});  // up and down does not scroll it
  t.pumpAndSettle();
  EXPECT_EQ(ctl.offset(), 250);

  // Cell 60 spans 6000 to 6100, so right alignment needs offset 5700. Both window edges then fall
  // on cell borders, which is why four cells are built here and not five.
  auto reveal = ensureItemVisible(strip, 60, 1);  // at the right edge
  t.pumpAndSettle();
  EXPECT_TRUE(reveal.done());
  EXPECT_EQ(t.rectOf(Key("cell-60")).x, 300);
  EXPECT_EQ(t.count(byKeyPrefix("cell-")), 4u) << "57 to 60, none beyond the edges";
}

TEST(Tooltips, AToolTipShowsAfterTheDelayAndGoesWhenThePointerMovesOffOrPresses) {
  WidgetTester t;
  int pressed = 0;
  t.pumpWidget(Align(
      {.alignment = Alignment::center(),
       .child = Row({IconButton({.key = Key("copy"),
                                 .icon = Icons::contentCopy,
                                 .onPressed = [&] { ++pressed; },
                                 .tooltip = "Copy the address"}),
                     IconButton({.key = Key("plain"), .icon = Icons::add, .onPressed = [] {}})},
                    {.mainAxisSize = MainAxisSize::min})}));
  t.hover(Key("copy"));
  // Stops 10 ms short of the delay; the next pump completes it exactly, so both sides of the limit
  // are tested.
  t.pump(Duration(RootView::kTooltipDelay.count() - 10));
  EXPECT_FALSE(t.exists(Key("tooltip")));
  t.pump(Duration(10));
  ASSERT_TRUE(t.exists(Key("tooltip")));
  EXPECT_EQ(t.textOf(Key("tooltip")), "Copy the address");
  Rect tip = t.rectOf(Key("tooltip")), button = t.rectOf(Key("copy"));
  // The tip has to open below the middle of its button, and must not be pushed past the left edge
  // of the screen.
  EXPECT_GT(tip.y, button.center().y);
  EXPECT_GE(tip.x, 0);

  t.hover(Key("copy"));  // resting on it keeps it
  t.pump(Duration(1000));
  EXPECT_TRUE(t.exists(Key("tooltip")));
  t.hover(Key("plain"));  // no tooltip there
  t.pump();
  EXPECT_FALSE(t.exists(Key("tooltip")));

  t.hover(Key("copy"));
  t.pump(Duration(600));
  ASSERT_TRUE(t.exists(Key("tooltip")));
  // The tap is aimed at the button while the tip is up. It must still count as a press, and the
  // press must also close the tip.
  t.tap(Key("copy"));
  t.pump();
  EXPECT_EQ(pressed, 1) << "the tooltip takes no pointers";
  EXPECT_FALSE(t.exists(Key("tooltip")));

  t.hover(Key("copy"));
  t.hoverExit();
  // The pointer left before the delay was over, so the pending tip must be dropped. The wait is
  // longer than the 600 ms that were enough to show it above.
  t.pump(Duration(1000));
  EXPECT_FALSE(t.exists(Key("tooltip")));
}

}  // namespace
}  // namespace quelvo

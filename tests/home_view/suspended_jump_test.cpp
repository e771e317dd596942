// The jump to the suspended services: a collapsed sheet opens to its middle stop first, then the
// section scrolls into view; an open sheet only scrolls.
#include <gtest/gtest.h>

#include "pages/home/view/home_notices.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

// The guard is declared last, so it is destroyed first, while the sheet controller and the section
// key that the jump points to still exist.
struct JumpHarness {
  WidgetTester t;
  DraggableSheetController sheet;
  GlobalKey section{"suspended section"};
  LifetimeGuard guard;

  // Seven rows of 60 and the section under them.
  void mount(double initial) {
    t.pumpWidget(DraggableSheet({.initialSize = initial,
                                 .minSize = 0.2,
                                 .maxSize = 0.9,
                                 .controller = &sheet,
                                 .builder = [this](BuildContext&, ScrollController& sc) {
                                   Widgets rows;
                                   for (int i = 0; i < 7; ++i) rows.push_back(SizedBox(400, 60));
                                   rows.push_back(
                                       SizedBox({.key = section, .width = 400, .height = 80}));
                                   return ListViewChildren(std::move(rows), {.controller = &sc});
                                 }}));
    t.pump();
  }
  // Time passes in whole frames of 16 ms, rounded up past the request: 140 gives 9 frames, 144 ms.
  // The clock's queue is run after each frame, so work that a frame made ready is done before the
  // next.
  void run(int ms) {
    for (int i = 0; i < ms / 16 + 1; ++i) {
      t.pump(Duration(16));
      t.clock().runUntilIdle();
    }
  }
  Task<void> jump() {
    return _showSuspendedSection(&sheet, {.minStop = 0.2, .midStop = 0.5, .maxStop = 0.9}, &section,
                                 guard.token());
  }
};

TEST(SuspendedJump, OpensACollapsedSheetToTheMiddleThenScrollsTheSection) {
  JumpHarness h;
  h.mount(0.2);
  const double H = h.t.view().rootElement()->globalRect().height;
  spawn(h.jump(), "jump");
  // At 144 ms the sheet must be strictly between the two stops, which proves that it animates and
  // does not leap to 0.5.
  h.run(140);
  EXPECT_GT(h.sheet.size(), 0.2);
  EXPECT_LT(h.sheet.size(), 0.5);
  h.run(200);
  EXPECT_NEAR(h.sheet.size(), 0.5, 1e-3);
  h.run(400);
  const Rect shown = h.section.currentRect();
  EXPECT_GT(shown.height, 0);
  EXPECT_LE(shown.bottom(), H + 0.5);
  // A sheet at 0.5 has its top edge at half the height, so the section must lie wholly in the
  // lower half.
  EXPECT_GE(shown.top(), H * 0.5 - 0.5);
}

TEST(SuspendedJump, AnOpenSheetStaysWhereItIs) {
  JumpHarness h;
  h.mount(0.9);
  spawn(h.jump(), "jump");
  // 816 ms outlast the 768 ms of the collapsed case, so a late move of the sheet would show.
  h.run(800);
  EXPECT_NEAR(h.sheet.size(), 0.9, 1e-6);
  EXPECT_GT(h.section.currentRect().height, 0);
}

}  // namespace
}  // namespace quelvo

// The scrollbar's thumb geometry and its drag over a scroll view with a page-owned controller.
#include "widgets/scrollbar.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/scroll.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

// The length is the viewport's share of the content: 400 * 400 / 800 = 200. The start is the
// scrolled share of the free track: 200 / 400 * (400 - 200) = 100. Long content gives 400 * 400 /
// 100000 = 1.6, raised to 24, so the thumb ends at 400 - 24 = 376. A track shorter than 24 caps
// the length at its own.
TEST(Scrollbar, TheThumbIsProportionalAndStaysOnTheTrack) {
  const struct {
    const char* name;
    double offset, max, viewport;
    // Empty when there is nothing to draw: no scroll range, or a viewport of zero.
    std::optional<ScrollbarThumb> thumb;
  } cases[] = {
      {"content fits", 0, 0, 400, std::nullopt},
      {"no viewport yet", 0, 100, 0, std::nullopt},
      {"top of twice the viewport", 0, 400, 400, ScrollbarThumb{0, 200}},
      {"end of twice the viewport", 400, 400, 400, ScrollbarThumb{200, 200}},
      {"middle", 200, 400, 400, ScrollbarThumb{100, 200}},
      {"long content keeps the least length", 99600, 99600, 400, ScrollbarThumb{376, 24}},
      {"offset past the end is held at the end", 900, 400, 400, ScrollbarThumb{200, 200}},
      {"a viewport shorter than the least length", 0, 1000, 10, ScrollbarThumb{0, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scrollbarThumb(c.offset, c.max, c.viewport), c.thumb);
  }
}

// The scrollbar and the scroll view must share one controller, since the bar both reads the extent
// from it and moves the content through it.
TEST(Scrollbar, DraggingTheThumbScrollsTheContentByTheTrackRatio) {
  WidgetTester t;
  ScrollController scroll;
  Widgets rows;
  for (int i = 0; i < 40; ++i) {
    rows.push_back(SizedBox({.height = 50, .child = Text("row " + std::to_string(i))}));
  }
  t.pumpWidget(Align(
      {.alignment = Alignment::topLeft(),
       .child = SizedBox(
           {.width = 300,
            .height = 400,
            .child = Scrollbar({.controller = &scroll,
                                .child = ScrollView({.controller = &scroll,
                                                     .child = Column(std::move(rows))})})})}));
  t.pump();
  // 2000 px of content in 400: the thumb is 80 long and travels 320 for 1600 of content.
  ASSERT_EQ(scroll.maxExtent(), 1600);
  const Rect track = t.rectOf(byKey(Key("scrollbar-track")));
  EXPECT_EQ(track.height, 400);
  EXPECT_LE(track.width, 12);
  // Grabs 40 px down, the middle of the thumb while the offset is 0. Moving 64 of the 320 px of
  // travel is a fifth, and a fifth of 1600 is 320.
  t.dragAt({track.x + track.width / 2, track.y + 40}, {0, 64}, 4);
  t.pumpAndSettle();
  EXPECT_NEAR(scroll.offset(), 320, 1);
  // Content still scrolls by its own drag away from the track.
  t.drag(byText("row 9"), {0, -100}, 4);
  t.pumpAndSettle();
  // At offset 320 row 9 sits at 450 - 320 = 130, inside the viewport, so the drag finds it and
  // adds to the offset.
  EXPECT_GT(scroll.offset(), 320);
}

}  // namespace
}  // namespace quelvo

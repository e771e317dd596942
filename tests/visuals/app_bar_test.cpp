// The app bar: the background slice at rest, the frost within 180 ms of a scroll, the inset.
#include <gtest/gtest.h>

#include "utils/app_bar_inset.h"
#include "visuals_fixture.h"
#include "widgets/builders.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

const Key kLine(kAppBarLineKey), kSlice(kAppBarSliceKey);

// A page with one long list and the bar on top of it. Tests scroll by moving the controller
// directly and then pump the time they want to examine.
struct BarPage {
  ScrollController scroll;
  bool reversed = false;
  std::optional<Color> backdrop;
  // Without it the bar has no page image to take its slice from and falls back to a flat colour.
  bool background = true;
  Widget build() {
    Widgets rows;
    // 40 rows of 50 make a column 2000 high, which leaves room for the jumps used below.
    for (int i = 0; i < 40; ++i)
      rows.push_back(SizedBox({.height = 50.0, .child = Text("row " + std::to_string(i))}));
    // The observer gets the same controller as the ScrollView, which is how it knows the page's
    // own scrolling from that of a nested list. The bar comes after the list in the Stack, so it
    // is painted over the rows.
    auto page = BarScrollObserver(
        &scroll,
        Stack({PositionedFill(ScrollView({.controller = &scroll, .child = Column(rows)})),
               Positioned({.left = 0,
                           .top = 0,
                           .right = 0,
                           .child = QuelvoAppBar(
                               {.title = AppBarTitleText("Servers"), .backdropColor = backdrop})})},
              {.fit = StackFit::expand}),
        reversed);
    return background ? PrimaryBackground(page) : page;
  }
};

double sliceOpacity(WidgetTester& t) { return t.opacityOf(kSlice); }

TEST(AppBar, FrostsWithin180MsOfAScrollAndClearsAtTheStart) {
  WidgetTester t;
  BarPage p;
  t.pumpWidget(p.build());
  EXPECT_DOUBLE_EQ(sliceOpacity(t), 1.0);
  EXPECT_DOUBLE_EQ(t.opacityOf(kLine), 0.0);

  p.scroll.jumpTo(30);
  t.pump(Duration(90));
  // Half of the 180 ms has passed, so the opacity must have left 1.0 without having reached its
  // final 0.48.
  EXPECT_GT(sliceOpacity(t), 0.48);
  EXPECT_LT(sliceOpacity(t), 1.0);
  t.pump(Duration(90));
  EXPECT_NEAR(sliceOpacity(t), 0.48, 1e-9);
  EXPECT_NEAR(t.opacityOf(kLine), 1.0, 1e-9);
  EXPECT_EQ(*t.colorOf(kLine), Colors::white.withAlpha(0.08));
  EXPECT_EQ(t.sizeOf(kLine).height, 1.0);

  // Further scrolling within the scrolled range keeps the frost without restarting it.
  p.scroll.jumpTo(200);
  t.pump(Duration(16));
  // One frame after the jump a restarted fade would still be close to 1.0, so 0.48 shows that the
  // finished state was kept.
  EXPECT_NEAR(sliceOpacity(t), 0.48, 1e-9);

  p.scroll.jumpTo(0);
  t.pump(Duration(180));
  EXPECT_DOUBLE_EQ(sliceOpacity(t), 1.0);
  EXPECT_DOUBLE_EQ(t.opacityOf(kLine), 0.0);
}

TEST(AppBar, ReversesMidwayWhenScrolledBackBeforeTheFrostIsComplete) {
  WidgetTester t;
  BarPage p;
  t.pumpWidget(p.build());
  p.scroll.jumpTo(30);
  t.pump(Duration(60));
  // Taken 60 ms into the fade, so the way back starts from a value between the two ends.
  double mid = sliceOpacity(t);
  p.scroll.jumpTo(0);
  t.pump(Duration(16));
  // A single frame is enough to see the opacity rise again: the fade turns round from where it is
  // and does not first run to its end.
  EXPECT_GT(sliceOpacity(t), mid);
  t.pump(Duration(180));
  EXPECT_DOUBLE_EQ(sliceOpacity(t), 1.0);
}

TEST(AppBar, FrostLooks) {
  // In TV mode there is no blur, and the slice stays at 0.92 rather than 0.48, so far less of the
  // moving content shows through. A backdrop colour changes what the slice is filled with but not
  // how it fades.
  struct Case {
    const char* name;
    bool tv, reversed;
    std::optional<Color> backdrop;
    double atRest, frosted;  // slice opacity
    double sigma;            // of the frosted blur; 0: none
  } cases[] = {
      {"plain", false, false, std::nullopt, 1.0, 0.48, 12},
      {"tv mode without blur", true, false, std::nullopt, 1.0, 0.92, 0},
      {"flat backdrop colour", false, false, Color::argb(0xFF112233), 1.0, 0.48, 12},
  };
  for (const auto& c : cases) {
    WidgetTester t;
    t.setTvMode(c.tv);
    BarPage p;
    p.backdrop = c.backdrop;
    t.pumpWidget(p.build());
    EXPECT_DOUBLE_EQ(sliceOpacity(t), c.atRest) << c.name;
    EXPECT_TRUE(t.backdropBlurs().empty()) << c.name;  // no blur layer at rest
    if (c.backdrop) {
      EXPECT_EQ(*t.colorOf(kSlice), *c.backdrop) << c.name;
    }
    p.scroll.jumpTo(10);
    t.pump(Duration(180));
    EXPECT_NEAR(sliceOpacity(t), c.frosted, 1e-9) << c.name;
    EXPECT_NEAR(t.opacityOf(kLine), 1.0, 1e-9) << c.name;
    auto blurs = t.backdropBlurs();
    // A sigma of 0 in the table means that no blur layer may exist at all, not one with zero
    // strength.
    ASSERT_EQ(blurs.size(), c.sigma > 0 ? 1u : 0u) << c.name;
    if (c.sigma > 0) {
      EXPECT_NEAR(blurs[0].sigma, c.sigma, 1e-9) << c.name;
    }
  }
}

TEST(AppBar, TheFrostBlursThePageContentScrolledBeneathIt) {
  WidgetTester t;
  t.setSize({400, 720});
  t.setInsets(EdgeInsets::only(0, 24, 0, 0));
  BarPage p;
  t.pumpWidget(p.build());
  p.scroll.jumpTo(120);
  t.pump(Duration(90));
  // Halfway through the fade the blur is on its way up (ease-out of a linear controller).
  auto mid = t.backdropBlurs();
  ASSERT_EQ(mid.size(), 1u);
  // A linear ramp would be at 6 now, half of 12. The ease-out curve runs ahead of it, hence
  // strictly more than 6.
  EXPECT_GT(mid[0].sigma, 6);
  EXPECT_LT(mid[0].sigma, 12);
  t.pump(Duration(90));
  auto blurs = t.backdropBlurs();
  ASSERT_EQ(blurs.size(), 1u);
  EXPECT_DOUBLE_EQ(blurs[0].sigma, 12);
  // The blur covers the full width of 400 and reaches down 80: the system inset of 24 plus the
  // toolbar of 56.
  EXPECT_EQ(blurs[0].rect, (Rect{0, 0, 400, 24 + 56}));
  EXPECT_FALSE(blurs[0].rounded);
  // Row 2 now lies under the bar: it is painted before the blur, the bar's title after it.
  Rect row = t.rectOf(byText("row 2"));
  // Row 2 occupies 100 to 150 in the column, so after scrolling by 120 it lies from -20 to 30,
  // within the bar's 0 to 80.
  EXPECT_LT(row.y, 80);
  EXPECT_GT(row.y + row.height, 0);
  std::vector<std::string> order;
  RecordingCanvas painted = t.paint();
  for (const auto& call : painted.calls())
    if (call.op == RecordingCanvas::Call::Op::drawParagraph)
      order.push_back(call.text);
    else if (call.op == RecordingCanvas::Call::Op::backdropBlur)
      order.push_back("<blur>");
  // A text that was not painted gives order.size(), which is larger than any real position. The
  // last comparison below therefore proves that the title was found; without it, a missing title
  // would still pass as coming after the blur.
  auto at = [&](const std::string& s) {
    return std::find(order.begin(), order.end(), s) - order.begin();
  };
  EXPECT_LT(at("row 2"), at("<blur>"));
  EXPECT_LT(at("<blur>"), at("Servers"));
  EXPECT_LT(at("Servers"), static_cast<long>(order.size()));

  p.scroll.jumpTo(0);
  t.pump(Duration(180));
  EXPECT_TRUE(t.backdropBlurs().empty());
}

TEST(AppBar, AReversedListFrostsWhileContentLiesBeyondItsTop) {
  WidgetTester t;
  BarPage p;
  // In a reversed list the top is at the largest offset, so the bar is at rest at maxExtent and
  // frosted at smaller offsets.
  p.reversed = true;
  t.pumpWidget(p.build());
  p.scroll.jumpTo(100);  // not at the far end: content beyond the top
  t.pump(Duration(180));
  EXPECT_NEAR(sliceOpacity(t), 0.48, 1e-9);
  p.scroll.jumpTo(p.scroll.maxExtent());
  t.pump(Duration(180));
  EXPECT_DOUBLE_EQ(sliceOpacity(t), 1.0);
}

TEST(AppBar, ANestedScrollableThatIsNotThePagesOwnLeavesTheBarAlone) {
  WidgetTester t;
  // The observer is given page, while the only scroll view uses nested. Its movement must not be
  // taken for the page's.
  ScrollController page, nested;
  Widgets rows;
  for (int i = 0; i < 40; ++i)
    rows.push_back(SizedBox({.height = 50.0, .child = Text("r" + std::to_string(i))}));
  t.pumpWidget(PrimaryBackground(BarScrollObserver(
      &page, Column({QuelvoAppBar({.title = AppBarTitleText("T")}),
                     Expanded(ScrollView({.controller = &nested, .child = Column(rows)}))}))));
  nested.jumpTo(120);
  // Longer than the 180 ms fade, so a frost started by mistake would be visible by now.
  t.pump(Duration(200));
  EXPECT_DOUBLE_EQ(sliceOpacity(t), 1.0);
}

TEST(AppBar, TheSliceIsThePartOfTheBackgroundBehindTheBar) {
  WidgetTester t;
  t.pumpWidget(PrimaryBackground(
      Padding(EdgeInsets::only(0, 100, 0, 0),
              Column({QuelvoAppBar({.title = AppBarTitleText("T")}), Expanded(Text("body"))}))));
  auto rec = t.paint();
  // The bar starts 100 below the top, so the background has to be moved by -100 for its slice to
  // line up with the page behind it.
  bool shifted = false;
  for (const auto& c : rec.calls())
    if (c.op == RecordingCanvas::Call::Op::translate && c.a == 0 && c.b == -100) shifted = true;
  EXPECT_TRUE(shifted) << "the slice paints the background moved up by the bar's offset";

  // Without a page background the bar is a plain dark box.
  BarPage bare;
  bare.background = false;
  t.pumpWidget(bare.build());
  EXPECT_EQ(*t.colorOf(kSlice), kPageBackgroundColor);
  EXPECT_EQ(primaryBackgroundImage(BgType::simple), "assets/images/bg/iphone_bg.jpg");
  EXPECT_EQ(primaryBackgroundImage(BgType::circle), "assets/images/bg/iphone_bg_2.jpg");
}

TEST(AppBar, InsetIsTheSystemPaddingPlusTheToolbarPlusExtra) {
  WidgetTester t;
  t.setInsets(EdgeInsets::only(0, 24, 0, 0));
  // Starting at -1 makes the checks fail if the builder did not run.
  double byDefault = -1, none = -1, more = -1;
  t.pumpWidget(Builder([&](BuildContext& c) {
    byDefault = appBarInset(c), none = appBarInset(c, 0), more = appBarInset(c, 64);
    return Column(
        {QuelvoAppBar({.title = AppBarTitleText("T"), .automaticallyImplyLeading = false})});
  }));
  // The default extra is 12, since 68 is the toolbar's 56 plus 12. An explicit 0 removes it and
  // matches the bar's own height, checked last.
  EXPECT_EQ(byDefault, 24 + 68);
  EXPECT_EQ(none, 24 + 56);
  EXPECT_EQ(more, 24 + 56 + 64);
  EXPECT_EQ(t.sizeOf(byTypeName("QuelvoAppBar")).height, 24 + 56);
}

}  // namespace
}  // namespace quelvo

// Box layout: flex, padding, sizing, alignment, stacks and wraps.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/paragraph_shaping.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// An empty box that can be found by its key. The size is only a wish: under an Expanded the
// parent's width wins, which is why a box made 0 wide is expected to measure 350 in one of the
// cases.
Widget box(const char* key, double w, double h) {
  return SizedBox({.key = Key(key), .width = w, .height = h});
}

// The expected numbers rest on the tester's default window, 400 wide and 720 high, which the
// outermost widget fills. A row's 10 high children are centred across it, hence the y of 355,
// which is (720 - 10) / 2.
TEST(Layout, RectsOfCommonArrangements) {
  struct Case {
    const char* what;
    Widget tree;
    const char* key;
    // In window coordinates, as x, y, width and height. With a fixed 100 taken from 400, 300 is
    // left for flex 1 and flex 3: 75 and 225, so the second starts at 175. Beside fixed boxes of
    // 50 and 50, a loose flexible also has 300: it gets the 200 it wants, more than an even split
    // with the spacer would give, and is cut to 300 when it wants 400. In the wrap, 60 + 4 + 60 is
    // more than 100, so the second box starts a new run at 10 + 6 = 16.
    Rect expected;
  };
  std::vector<Case> cases = {
      {"column stacks with spacing",
       Column({box("a", 10, 20), box("b", 10, 30)},
              {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 5}),
       "b",
       {0, 25, 10, 30}},
      {"expanded shares what is left",
       Row({box("a", 100, 10), Expanded(box("e", 0, 10), 1), Expanded(box("f", 0, 10), 3)}),
       "f",
       {100 + 75, 355, 225, 10}},
      {"a loose flexible takes the room it needs before a spacer",
       Row({Flexible(box("t", 200, 10)), box("id", 50, 10), Spacer(), box("m", 50, 10)}),
       "t",
       {0, 355, 200, 10}},
      {"a full row leaves the spacer nothing",
       Row({Flexible(box("t", 400, 10)), box("id", 50, 10), Spacer(), box("m", 50, 10)}),
       "t",
       {0, 355, 300, 10}},
      {"what a loose flexible leaves goes to its expanded sibling",
       Row({Flexible(box("s", 50, 10)), Expanded(box("x", 0, 10))}),
       "x",
       {50, 355, 350, 10}},
      {"space between",
       Row({box("a", 10, 10), box("b", 10, 10)},
           {.mainAxisAlignment = MainAxisAlignment::spaceBetween}),
       "b",
       {390, 355, 10, 10}},
      {"stretch fills the cross axis",
       Column({SizedBox({.key = Key("s"), .height = 10})},
              {.crossAxisAlignment = CrossAxisAlignment::stretch}),
       "s",
       {0, 0, 400, 10}},
      {"padding insets",
       Align({.alignment = Alignment::topLeft(), .child = Padding({1, 2, 3, 4}, box("p", 10, 10))}),
       "p",
       {1, 2, 10, 10}},
      {"center", Center(box("c", 100, 20)), "c", {150, 350, 100, 20}},
      {"max width caps",
       Center(SizedBox({.maxWidth = 300,
                        .child = SizedBox({.key = Key("m"), .width = kInfinity, .height = 5})})),
       "m",
       {50, 357.5, 300, 5}},
      {"positioned from the right and bottom",
       Stack({box("base", 200, 200),
              Positioned({.right = 10, .bottom = 20, .child = box("pos", 30, 30)})}),
       "pos",
       {360, 670, 30, 30}},
      {"stack aligns the plain children",
       Center(
           Stack({box("big", 100, 100), box("small", 20, 20)}, {.alignment = Alignment::center()})),
       "small",
       {190, 350, 20, 20}},
      {"wrap breaks runs",
       Align({.alignment = Alignment::topLeft(),
              .child = SizedBox({.width = 100,
                                 .child = Wrap({box("w1", 60, 10), box("w2", 60, 10)},
                                               {.spacing = 4, .runSpacing = 6})})}),
       "w2",
       {0, 16, 60, 10}},
      {"invisible takes no room",
       Column({Visibility({.visible = false, .child = box("h", 10, 50)}), box("after", 10, 10)}),
       "after",
       {195, 0, 10, 10}},
  };
  // A new tester for each case. The checks do not stop the loop, so one wrong arrangement leaves
  // the others still reported by name.
  for (auto& c : cases) {
    WidgetTester t;
    t.pumpWidget(c.tree);
    EXPECT_EQ(t.rectOf(Key(c.key)), c.expected) << c.what;
  }
}

// The tree is pumped once and only the locale changes. The first child then ends at the right
// edge, at 400 - 50 = 350, and the second follows to its left after the gap, at 350 - 10 - 50 =
// 290.
TEST(Layout, RowsRunRightToLeftInRightToLeftLocales) {
  WidgetTester t;
  t.pumpWidget(Row({box("first", 50, 10), box("second", 50, 10)}, {.spacing = 10}));
  EXPECT_EQ(t.rectOf(Key("first")).x, 0);
  t.setLocale("ar", TextDirection::rtl);
  EXPECT_EQ(t.rectOf(Key("first")).x, 350);
  EXPECT_EQ(t.rectOf(Key("second")).x, 290);
}

TEST(Layout, RightToLeftMirrorsTheStartAndEndSides) {
  struct Case {
    const char* what;
    Widget tree;
    const char* key;
    // The same tree's rect under each direction. The padded box is 8 + 10 + 30 = 48 wide, so right
    // to left it starts at 352, and the end inset of 30, now on the left, puts the child at 382. A
    // positioned child's left counts as its start side: the one stretched between 10 and 50 keeps
    // its width of 340 while its x goes from 10 to 50.
    Rect ltr, rtl;
  };
  std::vector<Case> cases = {
      {"padding keeps its start inset on the start side",
       Align({.alignment = Alignment::topStart(),
              .child = Padding(EdgeInsets::directional(8, 2, 30, 0), box("p", 10, 10))}),
       "p",
       {8, 2, 10, 10},
       {352 + 30, 2, 10, 10}},
      {"align start",
       Align({.alignment = Alignment::centerStart(), .child = box("a", 20, 20)}),
       "a",
       {0, 350, 20, 20},
       {380, 350, 20, 20}},
      {"align end",
       Align({.alignment = Alignment::centerEnd(), .child = box("e", 20, 20)}),
       "e",
       {380, 350, 20, 20},
       {0, 350, 20, 20}},
      {"a positioned child's start offset",
       Stack(
           {box("base", 200, 200), Positioned({.left = 10, .top = 0, .child = box("s", 30, 30)})}),
       "s",
       {10, 0, 30, 30},
       {360, 0, 30, 30}},
      {"a positioned child stretched between unequal sides",
       Stack(
           {Positioned({.left = 10, .top = 0, .right = 50, .height = 5, .child = box("w", 0, 0)})}),
       "w",
       {10, 0, 340, 5},
       {50, 0, 340, 5}},
      {"a stack's plain children sit at its start corner",
       Stack({box("c", 20, 20)}),
       "c",
       {0, 0, 20, 20},
       {380, 0, 20, 20}},
      {"a column's children at its start side",
       Column({box("wide", 100, 10), box("narrow", 20, 10)},
              {.crossAxisAlignment = CrossAxisAlignment::start}),
       "narrow",
       {0, 10, 20, 10},
       {380, 10, 20, 10}},
      {"a centred child stays put",
       Center(box("m", 20, 20)),
       "m",
       {190, 350, 20, 20},
       {190, 350, 20, 20}},
  };
  for (auto& c : cases) {
    WidgetTester t;
    t.pumpWidget(c.tree);
    EXPECT_EQ(t.rectOf(Key(c.key)), c.ltr) << c.what;
    // The locale changes under a built tree: the layout follows without a new widget.
    t.setLocale("ar", TextDirection::rtl);
    // Reads the rect from the same tester and tree, so a layout kept from before the locale change
    // would fail here.
    EXPECT_EQ(t.rectOf(Key(c.key)), c.rtl) << c.what;
    // Going back shows that the mirroring is worked out from the current direction and does not
    // pile up or stick.
    t.setLocale("en", TextDirection::ltr);
    EXPECT_EQ(t.rectOf(Key(c.key)), c.ltr) << c.what << " (back to left to right)";
  }
}

TEST(Layout, IconsThatPointAlongTheLineMirrorRightToLeft) {
  // Encodes a code point as three UTF-8 bytes, which is right only from 0x0800 to 0xffff; the
  // icons used here lie in that range. For 0xe5cb the top four bits give 0xee, the middle six 0x97
  // and the low six 0x8b.
  auto glyph = [](uint32_t cp) {
    std::string g;
    g += static_cast<char>(0xe0 | (cp >> 12));
    g += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    g += static_cast<char>(0x80 | (cp & 0x3f));
    return g;
  };
  struct Case {
    IconData icon;
    // The code point expected right to left. Left to right, the icon's own code point is expected.
    uint32_t rtl;
  };
  for (const Case& c : {Case{Icons::chevronRight, 0xe5cb}, Case{Icons::chevronLeft, 0xe5cc},
                        Case{Icons::arrowBack, 0xe5c8}, Case{Icons::arrowForward, 0xe5c4},
                        Case{Icons::search, 0xe8b6}}) {
    WidgetTester t;
    t.pumpWidget(Center(Icon(c.icon, {.key = Key("i")})));
    // An icon is found as text holding a single glyph, so comparing strings shows which glyph was
    // chosen. This first check also makes sure that nothing is mirrored before the direction
    // changes.
    EXPECT_EQ(t.textOf(Key("i")), glyph(c.icon.codepoint));
    t.setLocale("ar", TextDirection::rtl);
    EXPECT_EQ(t.textOf(Key("i")), glyph(c.rtl)) << std::hex << c.icon.codepoint;
  }
}

// A switch's thumb sits on the start side when off and on the end side when on.
TEST(Layout, ASwitchsThumbMovesTowardTheEndSide) {
  // Finds the thumb by its paint: the centre of the first white path drawn. It would pick the
  // wrong shape if another white path came to be painted earlier. When there is none it returns
  // -1, which the caller's check for a positive x catches.
  auto thumbX = [](WidgetTester& t) {
    const RecordingCanvas c = t.paint();
    for (const auto& call : c.calls())
      if (call.op == RecordingCall::Op::drawPath && call.paint.color == Colors::white)
        return call.path.bounds().center().x;
    return -1.0;
  };
  struct Case {
    bool on;
    TextDirection direction;
    // True when on and right to left are both true or both false, since each of the two moves the
    // thumb to the other side.
    bool atLeft;
  } cases[] = {{false, TextDirection::ltr, true},
               {true, TextDirection::ltr, false},
               {false, TextDirection::rtl, false},
               {true, TextDirection::rtl, true}};
  for (const auto& c : cases) {
    WidgetTester t;
    // The direction is set before the switch is built, so the first frame already has the right
    // sides.
    t.setLocale(c.direction == TextDirection::rtl ? "ar" : "en", c.direction);
    t.pumpWidget(Center(Switch({.key = Key("s"), .value = c.on, .onChanged = [](bool) {}})));
    // Lets any running animation end, so the thumb is measured at rest and not on its way across.
    t.pumpAndSettle();
    const Rect box = t.rectOf(Key("s"));
    const double x = thumbX(t);
    ASSERT_GT(x, 0) << "no thumb drawn";
    // The painter draws in the switch's own coordinates.
    EXPECT_EQ(x < box.width / 2, c.atLeft)
        << "on " << c.on << ", rtl " << (c.direction == TextDirection::rtl) << ": " << x;
  }
}

// Where a line of text lands inside its box, read from the caret before its first character and
// from the selection of the whole word, for English and Arabic words under either direction (the
// paragraph runs in the given one), in a box that may be narrower (loose) or must be as wide
// (tight) as the 200 px offered. A start-aligned text in a loose box keeps its own width.
TEST(Layout, TextAlignsToTheSideItsDirectionNames) {
  // Five letters that take two bytes each in UTF-8, so the string's size is 10. Written as
  // escapes, they keep their stored order whatever way an editor shows them.
  const std::string arabic = "\u0645\u0631\u062D\u0628\u0627";
  const TextDirection ltr = TextDirection::ltr, rtl = TextDirection::rtl;
  struct Case {
    const char* what;
    std::string text;
    TextAlign align;
    TextDirection direction;
    // Tight forces the text to 200 by 20; otherwise 200 is only the most it may take.
    bool tight;
    // Whether the text's own box comes out 200 wide. It does when it is forced to, and also in a
    // loose box when the text is end-aligned, as it needs the room to move the word across.
    bool fillsTheBox;
    // False as well where the box is just as wide as the word, since left and right edges then
    // coincide and the word starts at 0.
    bool wordAtRight;  // against the box's right edge
  } cases[] = {
      {"English, start, left to right", "Sessions", TextAlign::start, ltr, false, false, false},
      {"English, start, right to left", "Sessions", TextAlign::start, rtl, false, false, false},
      {"English, start, right to left, tight", "Sessions", TextAlign::start, rtl, true, true, true},
      {"English, end, right to left", "Sessions", TextAlign::end, rtl, false, true, false},
      {"Arabic, start, right to left", arabic, TextAlign::start, rtl, false, false, false},
      {"Arabic, start, right to left, tight", arabic, TextAlign::start, rtl, true, true, true},
      {"Arabic, start, left to right", arabic, TextAlign::start, ltr, false, false, false},
      {"Arabic, end, left to right", arabic, TextAlign::end, ltr, false, true, true},
      {"Arabic, end, right to left", arabic, TextAlign::end, rtl, false, true, false},
  };
  for (const auto& c : cases) {
    WidgetTester t;
    t.setLocale(c.direction == rtl ? "ar" : "en", c.direction);
    Widget text = Text(c.text, {.key = Key("t"), .align = c.align});
    t.pumpWidget(Center(c.tight ? SizedBox(200, 20, text)
                                : ConstrainedBox({.maxWidth = 200, .child = text})));
    // Measured with the default style, which the Text above also uses. A style given to only one
    // of them would throw off every position below.
    const double natural = measureTextWidth(c.text, {});
    const ShapedText shaped = shapedTextOf(*t.find(Key("t"))->renderObject());
    // Must stop the test here, because the paragraph is dereferenced below.
    ASSERT_NE(shaped.paragraph, nullptr) << c.what;
    const double box = t.sizeOf(Key("t")).width;
    EXPECT_EQ(box == 200, c.fillsTheBox) << c.what << ": " << box;
    // The word's left edge within its box. A word 60 wide against the right of a 200 box would
    // start at 140; in the remaining cases it starts at 0.
    const double left = c.wordAtRight ? box - natural : 0;
    // The caret before the first character stands at the paragraph's start edge: its right end
    // when the paragraph runs right to left, whatever the script of the word.
    const double first = c.direction == rtl ? left + natural : left;
    EXPECT_NEAR(shaped.paragraph->caretX(0), first, 2) << c.what;
    // A selection of the whole word is drawn over the word, not beside it.
    const std::vector<Rect> selected = shaped.paragraph->selectionRects(0, c.text.size());
    // One line in one script must give a single rect. It is an assertion because the next lines
    // read the first element.
    ASSERT_EQ(selected.size(), 1u) << c.what;
    EXPECT_NEAR(selected[0].x, left, 2) << c.what;
    EXPECT_NEAR(selected[0].width, natural, 2) << c.what;
  }
}

// Lays out the same long text three ways at the same width, so that their heights can be compared,
// then checks measuring against layout.
TEST(Layout, TextWrapsEllipsisesAndScalesDown) {
  WidgetTester t;
  std::string longText = "Connect to the fastest location near you in one tap";
  t.pumpWidget(Column({
      SizedBox({.width = 120, .child = Text(longText, {.key = Key("wrap")})}),
      SizedBox(
          {.width = 120,
           .child = Text(longText,
                         {.key = Key("one"), .maxLines = 1, .overflow = TextOverflow::ellipsis})}),
      SizedBox({.width = 120, .child = Text(longText, {.key = Key("fit"), .scaleDown = true})}),
  }));
  // The ellipsised text is held to one line at full size, so its height serves as the unit for the
  // other two.
  double line = t.sizeOf(Key("one")).height;
  // More than two and a half lines means that the text wrapped onto at least three.
  EXPECT_GT(t.sizeOf(Key("wrap")).height, 2.5 * line);
  EXPECT_LE(t.sizeOf(Key("one")).width, 120);
  EXPECT_LE(t.sizeOf(Key("fit")).width, 120);
  // Lower than a full-size line, so the text was made to fit by shrinking its glyphs, not by
  // wrapping or cutting it.
  EXPECT_LT(t.sizeOf(Key("fit")).height, line);
  // Measuring while building agrees with layout.
  double w = measureTextWidth("Quelvo", {.size = 20.0});
  // Replaces the column in the same tester. The size must match the one measured above, or the
  // widths could not agree.
  t.pumpWidget(Center(Text("Quelvo", {.key = Key("m"), .style = {.size = 20.0}})));
  // The check allows one pixel, so a small rounding difference between the two paths does not fail
  // it.
  EXPECT_NEAR(t.sizeOf(Key("m")).width, w, 1);
}

}  // namespace
}  // namespace quelvo

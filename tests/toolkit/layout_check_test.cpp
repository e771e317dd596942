// The layout check that every page shot passes: a fixture of each fault it names, and the
// arrangements it lets through.
#include "support/layout_check.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Puts one fault per line, so a failed comparison prints the whole list readably. An empty list
// gives an empty string.
std::string joined(const std::vector<std::string>& faults) {
  std::string out;
  for (const auto& f : faults) out += f + "\n";
  return out;
}

// The outer box fixes the size at 100 by 40 whatever the label's width, so the overlap fixtures
// can be worked out from their offsets alone. The key sits on the button, not on the box, and both
// it and the label turn up in the expected messages.
Widget button(const char* key, const char* name) {
  return SizedBox({.width = 100,
                   .height = 40,
                   .child = TextButton({.key = Key(key), .label = name, .onPressed = [] {}})});
}

// Runs a table in which faulty pages alternate with near twins that must pass, so a check that
// grows too strict fails here as surely as one that misses a fault.
TEST(LayoutCheck, NamesEachFaultAndLetsSoundLayoutsThrough) {
  struct Case {
    const char* what;
    // Laid out in a 400 by 300 window, which the fixtures' numbers rely on. The text placed at 340
    // with a width of 160 would end at 500, past the edge at 400. Its twin sits in a 380 wide
    // stack that keeps the default clipping, so nothing of it reaches the window's edge. The
    // list's text starts at 290, and a line is 17 high, so it ends at 307, below the fold but
    // within a scroll view.
    Widget page;
    // The exact messages in the order they are reported, and empty for a page that must pass. The
    // two overlapping buttons show how a fault comes about: the first covers 0 to 100 across and 0
    // to 40 down, the second starts at 50, 20, so they share an area of 50 by 20. The cases after
    // it use the same kind of offsets, but a barrier or an opaque panel lies between the buttons,
    // and no fault is expected.
    std::vector<std::string> faults;
  } cases[] = {
      {"a title squeezed in its row breaks inside words that fit the row",
       Row({SizedBox(
                {.key = Key("squeezed"), .width = 40, .child = Text("Google Play subscription")}),
            Spacer()}),
       {"fixture page: word \"Google\" broken inside though it fits the line, in \"Google Play "
        "subscription\" (key squeezed)",
        "fixture page: word \"subscription\" broken inside though it fits the line, in \"Google "
        "Play subscription\" (key squeezed)"}},
      {"a word wider than the whole line may break inside",
       SizedBox({.key = Key("narrow"),
                 .width = 60,
                 .child = Text("Supercalifragilisticexpialidocious")}),
       {}},
      {"words wrap at their boundaries",
       SizedBox({.width = 90, .child = Text("Google Play subscription")}),
       {}},
      {"text taller than its box",
       SizedBox({.key = Key("short-box"), .width = 200, .height = 8, .child = Text("Hello")}),
       {"fixture page: text \"Hello\" larger than its box (34x17 in 200x8) (key short-box)"}},
      {"text cut off after its lines",
       SizedBox({.key = Key("one-line"),
                 .width = 60,
                 .child = Text("Your assistant for everything", {.maxLines = 1})}),
       {"fixture page: text \"Your assistant for everything\" cut off after its lines (key "
        "one-line)"}},
      {"a control over another",
       Stack({Positioned({.left = 0, .top = 0, .child = button("pill", "WireGuard")}),
              Positioned({.left = 50, .top = 20, .child = button("handle", "Locations")})},
             {.fit = StackFit::expand}),
       {"fixture page: the button \"Locations\" (key handle) overlaps the button \"WireGuard\" "
        "(key "
        "pill)"}},
      {"a dialog's control over the page's under its barrier",
       Stack({Positioned({.left = 0, .top = 0, .child = button("page", "Delete")}),
              PositionedFill(Container({.color = Color::argb(0x80000000)})),
              Positioned({.left = 50, .top = 20, .child = button("dialog", "Cancel it")})},
             {.fit = StackFit::expand}),
       {}},
      {"a control hidden under an opaque panel opened over it",
       Stack({Positioned({.left = 0, .top = 0, .child = button("ring", "Connect")}),
              Positioned({.left = 0,
                          .top = 0,
                          .width = 300,
                          .height = 200,
                          .child = Container({.color = Colors::black,
                                              .child = button("handle", "Close the list")})})},
             {.fit = StackFit::expand}),
       {}},
      {"a list's row scrolled under the bar's button",
       Stack({ScrollView({.child = Column({button("row", "Finland"), SizedBox(10, 600)})}),
              Positioned({.left = 20, .top = 10, .child = button("back", "Back")})},
             {.fit = StackFit::expand}),
       {}},
      {"controls side by side and a control inside a tappable card",
       Column({Row({button("a", "One"), button("b", "Two")}),
               GestureDetector(
                   {.onTap = [] {}, .child = Padding(EdgeInsets::all(8), button("c", "Three"))})}),
       {}},
      {"a fixed text pushed past the end of its row",
       SizedBox({.width = 200,
                 .child = Row({SizedBox(150, 10), Text("Renews every month")},
                              {.key = Key("overflowing-row")})}),
       {"fixture page: row overflowed by its children (key overflowing-row)"}},
      {"a text past the window's edge",
       Stack({Positioned({.left = 340,
                          .top = 10,
                          .width = 160,
                          .child = Text("Add a new server", {.key = Key("past-edge")})})},
             {.fit = StackFit::expand, .clip = false}),
       {"fixture page: text \"Add a new server\" drawn past the window's edge (key past-edge)"}},
      {"a text clipped inside the window",
       SizedBox(
           {.width = 380,
            .height = 100,
            .child = Stack(
                {Positioned(
                    {.left = 340, .top = 10, .width = 160, .child = Text("Add a new server")})},
                {.fit = StackFit::expand})}),
       {}},
      {"a list's texts below the fold",
       ScrollView({.child = Column({SizedBox(10, 290), Text("Add a new server")})}),
       {}},
  };
  // Each case gets its own tester, so no tree or size carries over from the case before.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    WidgetTester t;
    // Set before the page is pumped, so that the first layout already uses this window.
    t.setSize({400, 300});
    // Align lets the page be smaller than the window. Without it the window's size would be forced
    // on the outermost box, and a fixture such as the 60 wide one would lose the width it is there
    // to test.
    t.pumpWidget(Align({.alignment = Alignment::topLeft(), .child = c.page}));
    const auto faults = testing::layoutFaults(t.view(), "fixture page");
    // Compares whole lists, so an extra fault, a missing one or a changed order fails as well as a
    // changed wording.
    EXPECT_EQ(faults, c.faults) << joined(faults);
  }
}

// Words break only where a word alone is wider than the line, at every width.
TEST(LayoutCheck, ParagraphsBreakInsideAWordOnlyWhenItIsWiderThanTheLine) {
  // Steps through 56 widths, from ones too narrow for the longer words up to 240. The steps are
  // whole numbers, which a double holds exactly, so the last width is reached.
  for (double width = 20; width <= 240; width += 4) {
    SCOPED_TRACE(width);
    // Built directly from a span, with no widget around it, so this tests the paragraph's own line
    // breaking and not the layout of a page.
    const Paragraph p({TextSpan{.text = "Google Play subscription"}},
                      TextStyle{.size = 17, .weight = FontWeight::bold},
                      ParagraphOptions{.maxWidth = width});
    // The same width goes to the paragraph and to the helper. A word that is wider than the line
    // may be cut and is not listed; one that would have fitted must not be.
    EXPECT_EQ(wordsCutThoughTheyFit(p, width), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quelvo

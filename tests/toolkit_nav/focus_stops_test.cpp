// Tab over what the window shows: reading order mirrored right to left and wrapping, the modal
// route alone while one is open, no stop on what cannot be seen or used, plain controls focused
// and pressed by keys with one focused node and a ring, and a focused row scrolled into view.
#include "widgets/focus_stops.h"

#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/focus_traversal.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

// A control with no focus node of its own, as a plain tappable area declares itself.
Widget button(
    const std::string& label, std::function<void()> press = [] {},
    std::optional<bool> enabled = std::nullopt) {
  return Semantics({.role = SemanticsRole::button,
                    .label = label,
                    .enabled = enabled,
                    .onPress = std::move(press),
                    .child = SizedBox(80, 40)});
}
Widget at(double left, double top, Widget child) {
  return Positioned({.left = left, .top = top, .child = std::move(child)});
}

// The labels of the focused semantics nodes.
std::vector<std::string> focused(WidgetTester& t) {
  std::vector<std::string> out;
  const SemanticsNode tree = collectSemantics(t.view());
  for (const SemanticsNode* n : flattenSemantics(tree))
    if (n->data.focused) out.push_back(n->data.label);
  return out;
}

// The labels Tab (or Shift+Tab) reaches, press after press.
std::vector<std::string> walk(WidgetTester& t, int presses, bool backwards = false) {
  std::vector<std::string> out;
  for (int i = 0; i < presses; ++i) {
    t.sendKey("Tab", {}, backwards);
    t.pump();
    const auto now = focused(t);
    out.push_back(now.size() == 1 ? now.front() : "(" + std::to_string(now.size()) + " focused)");
  }
  return out;
}

using Labels = std::vector<std::string>;

TEST(FocusStops, TabGoesInReadingOrderMirroredRightToLeftAndWraps) {
  for (TextDirection direction : {TextDirection::ltr, TextDirection::rtl}) {
    const bool rtl = direction == TextDirection::rtl;
    WidgetTester t;
    t.setSize({400, 400});
    t.setLocale(rtl ? "ar" : "en", direction);
    // The bar is painted after the body it stands above: the order is where things are. Right to
    // left the start sides (and so the stops) are on the right.
    t.pumpWidget(Stack({at(0, 100, button("a")), at(300, 100, button("b")), at(0, 200, button("c")),
                        at(0, 0, button("bar-start")), at(300, 0, button("bar-end"))}));
    const SemanticsNode tree = collectSemantics(t.view());
    for (const SemanticsNode* n : flattenSemantics(tree))
      if (n->data.label == "bar-start") {
        EXPECT_EQ(n->rect.x, rtl ? 320 : 0);
      }
    EXPECT_EQ(walk(t, 6), (Labels{"bar-start", "bar-end", "a", "b", "c", "bar-start"}))
        << (rtl ? "rtl" : "ltr");
    t.view().focus().clear();
    EXPECT_EQ(walk(t, 3, true), (Labels{"c", "b", "a"}));
  }
}

TEST(FocusStops, NothingUnseenOrDisabledIsAStopAndAModalRouteKeepsTheFocusInside) {
  struct Case {
    const char* name;
    bool dialog;
    Labels reached;
  };
  const std::vector<Case> cases = {
      {"page", false, {"shown", "other", "shown"}},
      {"dialog over it", true, {"dialog-ok", "dialog-cancel", "dialog-ok"}},
  };
  for (const auto& c : cases) {
    WidgetTester t;
    t.setSize({400, 400});
    Widgets page{
        at(0, 0, button("shown")),
        at(100, 0, Opacity(0, button("invisible"))),
        at(200, 0,
           button(
               "disabled", [] {}, false)),
        at(0, 100, button("other")),
        // A sheet closed below the window's edge.
        at(0, 500, button("closed")),
    };
    if (c.dialog)
      page.push_back(
          PositionedFill(Semantics({.role = SemanticsRole::dialog,
                                    .child = Stack({at(0, 300, button("dialog-ok")),
                                                    at(100, 300, button("dialog-cancel"))})})));
    t.pumpWidget(Stack(page));
    EXPECT_EQ(walk(t, 3), c.reached) << c.name;
  }
}

TEST(FocusStops, APlainControlTakesTheFocusPressesByKeyAndShowsItsRingUntilAPointer) {
  WidgetTester t;
  t.setSize({400, 400});
  int presses = 0;
  FocusNode own("own");
  t.pumpWidget(Stack({at(0, 0, button("plain", [&] { ++presses; })),
                      at(0, 100,
                         Semantics({.role = SemanticsRole::button,
                                    .label = "with a node",
                                    .focusNode = &own,
                                    .onPress = [] {},
                                    .child = Focus({.node = &own, .child = SizedBox(80, 40)})}))}));
  EXPECT_EQ(walk(t, 1), Labels{"plain"});
  EXPECT_NE(t.view().focus().focusedControl(), 0u);
  for (const char* key : {"Enter", " "}) t.sendKey(key);
  EXPECT_EQ(presses, 2);
  const auto ring = focusRingRect(t.view());
  ASSERT_TRUE(ring);
  EXPECT_EQ(*ring, (Rect{0, 0, 80, 40}));
  // The next stop has a node of its own: it takes the focus itself, and the plain one lets go.
  EXPECT_EQ(walk(t, 1), Labels{"with a node"});
  EXPECT_TRUE(own.hasFocus());
  EXPECT_EQ(t.view().focus().focusedControl(), 0u);
  t.sendKey("Enter");
  EXPECT_EQ(presses, 2);
  EXPECT_TRUE(focusRingRect(t.view()));
  t.tapAt({300, 300});
  EXPECT_FALSE(focusRingRect(t.view()));
}

TEST(FocusStops, AFocusedRowScrollsIntoViewByTheLeastAndAShownOneStays) {
  WidgetTester t;
  t.setSize({400, 300});
  ScrollController scroll;
  Widgets rows;
  for (int i = 0; i < 10; ++i)
    rows.push_back(Semantics({.role = SemanticsRole::button,
                              .label = "row " + std::to_string(i),
                              .onPress = [] {},
                              .child = SizedBox(400, 100)}));
  t.pumpWidget(ScrollView({.controller = &scroll, .child = Column(rows)}));
  EXPECT_EQ(walk(t, 3), (Labels{"row 0", "row 1", "row 2"}));
  EXPECT_EQ(scroll.offset(), 0);
  EXPECT_EQ(walk(t, 1), Labels{"row 3"});
  EXPECT_EQ(scroll.offset(), 100);
  // Back up: rows 2 and 1 show already, so nothing moves.
  EXPECT_EQ(walk(t, 2, true), (Labels{"row 2", "row 1"}));
  EXPECT_EQ(scroll.offset(), 100);
  t.view().focus().clear();
  // Shift+Tab from nothing wraps to the last row, far below.
  EXPECT_EQ(walk(t, 1, true), Labels{"row 9"});
  EXPECT_EQ(scroll.offset(), 700);
}

TEST(FocusStops, ArrowsMoveWithinAListOrTabBarAndStopAtItsEnds) {
  struct Case {
    TextDirection direction;
    std::vector<std::pair<const char*, const char*>> steps;  // key, then the focused label
  };
  const std::vector<Case> cases = {
      {TextDirection::ltr,
       {{"ArrowDown", "row 1"},
        {"ArrowDown", "row 2"},
        {"ArrowDown", "row 2"},  // the list's end: the button after it is Tab's
        {"ArrowUp", "row 1"},
        {"ArrowRight", "row 2"}}},
      {TextDirection::rtl, {{"ArrowLeft", "row 1"}, {"ArrowRight", "row 0"}}},
  };
  for (const auto& c : cases) {
    WidgetTester t;
    t.setSize({400, 400});
    t.setLocale(c.direction == TextDirection::rtl ? "ar" : "en", c.direction);
    t.pumpWidget(
        Column({Semantics({.role = SemanticsRole::list,
                           .child = Column({button("row 0"), button("row 1"), button("row 2")})}),
                button("after")}));
    ASSERT_EQ(walk(t, 1), Labels{"row 0"});
    for (const auto& [key, want] : c.steps) {
      t.sendKey(key);
      t.pump();
      EXPECT_EQ(focused(t), Labels{want}) << key;
    }
  }
  // Outside a list the arrows move nothing.
  WidgetTester t;
  t.pumpWidget(Column({button("one"), button("two")}));
  ASSERT_EQ(walk(t, 1), Labels{"one"});
  t.sendKey("ArrowDown");
  EXPECT_EQ(focused(t), Labels{"one"});
}

}  // namespace
}  // namespace quelvo

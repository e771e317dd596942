// Tabs, removable chips, fixed-label drop-downs and struck-through text.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/focus_traversal.h"
#include "widgets/semantics.h"
#include "widgets/tabs.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

// Exercises tabs, chips, a drop-down and text decoration through taps and keys, then reads the
// controller, the callbacks, the semantics tree or the recorded drawing. The tab bar and the tab
// view share one controller, whose index changes at once while its settled listeners wait until
// the switch has ended. The chip and drop-down callbacks write to plain vectors, which don't
// rebuild the widgets by themselves.
TEST(Tabs, TapsAndArrowsSwitchAndTheListenerHearsEachSettledSwitchOnce) {
  WidgetTester t;
  TabController tabs(3);
  std::vector<int> settled;
  auto sub = tabs.addSettledListener([&](int i) { settled.push_back(i); });
  Widgets pages;
  for (int i = 0; i < 3; ++i)
    pages.push_back(TextField({.key = Key("field-" + std::to_string(i)), .hint = "page"}));
  t.pumpWidget(Column({TabBar({.key = Key("tabs"), .controller = &tabs, .tabs = {"A", "B", "C"}}),
                       Expanded(TabView({.controller = &tabs, .children = pages}))}));
  // The key of a single tab is the bar's key followed by the tab's index.
  t.tap(Key("tabs-1"));
  t.pump();
  EXPECT_EQ(tabs.index(), 1);
  EXPECT_TRUE(t.exists(Key("field-1")));
  EXPECT_FALSE(t.exists(Key("field-0")));
  EXPECT_TRUE(settled.empty()) << "not before the switch ends";
  t.pump(kTabSwitchDuration);
  EXPECT_EQ(settled, std::vector<int>{1});

  // Two quick switches settle once, on the last.
  t.view().focus().traversalOrder().front()->requestFocus();  // the bar
  t.pump();
  // From index 1 the keys lead to 2, 1 and 0 with no time between them. The listener must hear
  // only the final 0, not the tabs passed on the way.
  t.sendKey("ArrowRight");
  t.sendKey("ArrowLeft");
  t.sendKey("ArrowLeft");
  t.pump(kTabSwitchDuration);
  EXPECT_EQ(tabs.index(), 0);
  EXPECT_EQ(settled, (std::vector<int>{1, 0}));

  // Focus traversal and the accessibility tree see only the shown tab.
  EXPECT_EQ(t.view().focus().traversalOrder().size(), 2u);  // the bar and one field
  SemanticsNode tree = collectSemantics(t.view());
  int fields = 0, tabNodes = 0;
  for (const auto* n : flattenSemantics(tree)) {
    // The comparison counts as 0 or 1, so this adds up the text fields; a hidden tab's field would
    // raise the sum above 1.
    fields += n->data.role == SemanticsRole::textField;
    if (n->data.role == SemanticsRole::tab) {
      ++tabNodes;
      // The arrows ended on index 0, so A must be marked as selected and the other two must
      // explicitly not be.
      EXPECT_EQ(n->data.selected, n->data.label == "A") << n->data.label;
    }
  }
  EXPECT_EQ(fields, 1);
  EXPECT_EQ(tabNodes, 3);
}

TEST(Chips, TheDeleteControlAndTheDeleteKeyRemoveAChip) {
  WidgetTester t;
  std::vector<std::string> chips = {"one", "two", "three"};
  // Builds the row again from the vector, which nothing observes, so it has to be called after a
  // removal. Each handler captures its label by value, because the loop variable refers into the
  // same vector that the handler erases from.
  auto mount = [&] {
    Widgets row;
    for (const auto& c : chips)
      row.push_back(
          Chip({.key = Key(c), .label = c, .onDeleted = [&chips, c] { std::erase(chips, c); }}));
    t.pumpWidget(Center(Row(row)));
  };
  mount();
  t.tap(Key("two-delete"));
  EXPECT_EQ(chips, (std::vector<std::string>{"one", "three"}));
  mount();
  SemanticsNode tree = collectSemantics(t.view());
  int removeButtons = 0;
  for (const auto* n : flattenSemantics(tree))
    removeButtons += n->data.role == SemanticsRole::button && n->data.label == "Remove";
  EXPECT_EQ(removeButtons, 2);
  for (const char* key : {"Delete", "Backspace"}) {
    // The first stop in the traversal order is the first chip left: "one" takes Delete, then,
    // after mounting again, "three" takes Backspace. Two keys for two chips leave the vector
    // empty.
    t.view().focus().traversalOrder().front()->requestFocus();
    t.pump();
    t.sendKey(key);
    mount();
  }
  EXPECT_TRUE(chips.empty());
}

TEST(Menus, AFixedLabelDropdownKeepsItsLabelAndReportsEveryPick) {
  WidgetTester t;
  std::vector<std::string> picks;
  t.pumpWidget(Center(SizedBox(
      {.width = 200,
       .child =
           Dropdown({.key = Key("dd"),
                     .items = {{.value = "a", .label = "Apple"}, {.value = "b", .label = "Bean"}},
                     .value = "a",
                     .onChanged = [&](const std::string& v) { picks.push_back(v); },
                     .fixedLabel = "Sort"})})));
  // The drop-down is not rebuilt with a new value, so it still has "a" when "a" is picked second.
  // That pick must be reported as well, which suits a label that names an action rather than the
  // current choice.
  for (const char* v : {"b", "a"}) {
    t.tap(Key("dd"));
    t.pump();
    t.tap(Key(std::string("menu-item-") + v));
    t.pumpAndSettle();
    EXPECT_TRUE(t.textOf(Key("dd")).starts_with("Sort"));
  }
  EXPECT_EQ(picks, (std::vector<std::string>{"b", "a"}));
}

TEST(Painting, DecorationsReachTheRecording) {
  WidgetTester t;
  t.pumpWidget(Center(Text("$9.99", {.style = {.decoration = TextDecoration::lineThrough}})));
  auto rec = t.paint();
  bool struck = false;
  for (const auto& c : rec.calls())
    if (c.paragraph && c.paragraph->text() == "$9.99") {
      // The decoration is optional in the style, so it is tested for presence before its flags are
      // read.
      auto d = c.paragraph->baseStyle().decoration;
      struck = d && hasDecoration(*d, TextDecoration::lineThrough);
    }
  EXPECT_TRUE(struck);
}

}  // namespace
}  // namespace quelvo

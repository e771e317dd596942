// Pop-up menus and drop-downs in the root overlay.
#include <gtest/gtest.h>

#include "testing/widget_tester.h"
#include "widgets/widgets.h"

namespace quelvo {
namespace {

std::vector<MenuEntry> entries() {
  return {{.value = "copy", .label = "Copy", .icon = Icons::contentCopy},
          MenuEntry::separator(),
          {.value = "delete", .label = "Delete"},
          {.value = "off", .label = "Unavailable", .enabled = false}};
}

TEST(Menus, APopupMenuAnswersTheChosenEntryOrNothingWhenDismissed) {
  WidgetTester t;
  std::vector<std::string> chosen;
  int cancels = 0;
  t.pumpWidget(Align(
      {.alignment = Alignment::topRight(),
       .child = PopupMenuButton({.key = Key("more"),
                                 .entries = entries(),
                                 .onSelected = [&](const std::string& v) { chosen.push_back(v); },
                                 .onCanceled = [&] { ++cancels; },
                                 .tooltip = "More"})}));
  t.tap(byLabel("More"));
  t.pump();
  ASSERT_TRUE(t.exists(Key("menu-item-delete")));
  // The menu stays on screen although its button is at the right edge.
  Rect item = t.rectOf(Key("menu-item-delete"));
  EXPECT_LE(item.right(), 400 - 8 + 0.01);
  EXPECT_GT(item.top(), t.rectOf(Key("more")).bottom());
  t.tap(Key("menu-item-off"));  // disabled: nothing happens
  t.tap(Key("menu-item-delete"));
  t.pump();
  EXPECT_EQ(chosen, (std::vector<std::string>{"delete"}));
  EXPECT_FALSE(t.exists(Key("menu-item-delete")));
  t.tap(byLabel("More"));
  t.pump();
  t.tap(Key("menu-barrier"));
  t.pump();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(t.exists(Key("menu-item-copy")));
}

// Opened under a theme of its own, the menu is drawn in it (not in the overlay's default), marks
// the current entry, and names the area around it that closes it.
TEST(Menus, AMenuTakesTheThemeItOpensInMarksTheCurrentEntryAndNamesItsDismissal) {
  WidgetTester t;
  ThemeData dark;
  dark.surface = Color::rgb(0x141218);
  dark.onSurface = Color::rgb(0xE6E0E9);
  std::vector<MenuEntry> items = entries();
  items[2].selected = true;
  std::vector<std::string> chosen;
  t.pumpWidget(
      Provide(dark, Align({.alignment = Alignment::topLeft(),
                           .child = PopupMenuButton(
                               {.key = Key("more"),
                                .entries = items,
                                .onSelected = [&](const std::string& v) { chosen.push_back(v); },
                                .tooltip = "More",
                                .dismissLabel = "Close"})})));
  t.tap(byLabel("More"));
  t.pump();
  ASSERT_TRUE(t.exists(Key("menu-card")));
  EXPECT_EQ(t.colorOf(Key("menu-card")), dark.surface);
  EXPECT_EQ(t.count(Key("menu-selected")), 1u);
  const Rect mark = t.rectOf(Key("menu-selected")), row = t.rectOf(Key("menu-item-delete"));
  EXPECT_GE(mark.top(), row.top());
  EXPECT_LE(mark.bottom(), row.bottom());
  ASSERT_TRUE(t.exists(byLabel("Close")));
  t.tap(byLabel("Close"));
  t.pump();
  EXPECT_FALSE(t.exists(Key("menu-card")));
  EXPECT_TRUE(chosen.empty());
}

// By keys alone: Tab stays among the open menu's entries (the page below is no stop), the arrows
// move along them, Enter chooses, Escape dismisses it and leaves the page as it was.
TEST(Menus, AnOpenMenuTakesTabArrowsEnterAndEscape) {
  WidgetTester t;
  std::vector<std::string> chosen;
  int cancels = 0;
  t.pumpWidget(
      Column({TextButton({.label = "Page button", .onPressed = [] {}}),
              PopupMenuButton({.key = Key("more"),
                               .entries = entries(),
                               .onSelected = [&](const std::string& v) { chosen.push_back(v); },
                               .onCanceled = [&] { ++cancels; },
                               .tooltip = "More"})}));
  auto focusedLabel = [&] {
    std::string out;
    const SemanticsNode tree = collectSemantics(t.view());
    for (const SemanticsNode* n : flattenSemantics(tree))
      if (n->data.focused) out += (out.empty() ? "" : ", ") + n->data.label;
    return out;
  };
  t.tap(byLabel("More"));
  t.pump();
  t.sendKey("Tab");
  EXPECT_EQ(focusedLabel(), "Copy");
  t.sendKey("Tab");  // the disabled entry is no stop: back to the first
  t.sendKey("Tab");
  EXPECT_EQ(focusedLabel(), "Copy");
  t.sendKey("ArrowDown");
  EXPECT_EQ(focusedLabel(), "Delete");
  t.sendKey("Enter");
  t.pump();
  EXPECT_EQ(chosen, (std::vector<std::string>{"delete"}));
  EXPECT_FALSE(t.exists(Key("menu-item-delete")));
  t.tap(byLabel("More"));
  t.pump();
  t.sendKey("Escape");
  t.pump();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(t.exists(Key("menu-item-copy")));
  EXPECT_TRUE(t.exists(Key("more")));
}

class Picker : public StatefulWidget {
 public:
  std::unique_ptr<StateBase> createState() const override;
};
class PickerState : public State<Picker> {
 public:
  Widget build(BuildContext&) override {
    return Align({.alignment = Alignment::bottomCenter(),
                  .child = SizedBox({.width = 300,
                                     .child = Dropdown({.key = Key("dd"),
                                                        .items = entries(),
                                                        .value = value,
                                                        .hint = "Pick",
                                                        .onChanged = [this](const std::string& v) {
                                                          setState([&] { value = v; });
                                                        }})})});
  }
  std::string value;
};
std::unique_ptr<StateBase> Picker::createState() const { return std::make_unique<PickerState>(); }

TEST(Menus, ADropdownShowsItsHintThenTheChosenLabel) {
  WidgetTester t;
  t.pumpWidget(make<Picker>());
  EXPECT_EQ(t.textOf(Key("dd")), "Pick " + std::string("\xee\x97\x8f"));
  t.tap(Key("dd"));
  t.pump();
  // At the bottom of the window the menu opens above the field.
  EXPECT_LT(t.rectOf(Key("menu-item-copy")).bottom(), t.rectOf(Key("dd")).top());
  t.tap(Key("menu-item-copy"));
  t.pump();
  EXPECT_TRUE(t.findText("Copy"));
  EXPECT_EQ(t.stateOf<PickerState>(byType<Picker>()).value, "copy");
}

}  // namespace
}  // namespace quelvo

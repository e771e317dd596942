#pragma once
// Pop-up menus and drop-downs: a menu opens in the overlay anchored to its button, with custom
// entries and dividers; tapping outside dismisses it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

struct MenuEntry {
  std::string value;
  std::string label;
  std::optional<IconData> icon;
  bool enabled = true;
  bool divider = false;
  bool selected = false;  // the current choice: marked with a check
  Widget child;           // replaces icon and label
  Key key;                // default: "menu-item-<value>"
  static MenuEntry separator() { return MenuEntry{.divider = true}; }
};

// Shows the entries below anchor (above it when there is no room), drawn in the theme of the
// context that opens it; answers the chosen value, or nothing when dismissed. The area around the
// menu, which dismisses it, is a control named dismissLabel (none: left out of the tree a screen
// reader reads, which closes the menu with Escape).
Task<std::optional<std::string>> showMenu(BuildContext& context, Rect anchor,
                                          std::vector<MenuEntry> entries, double width = 220,
                                          std::string dismissLabel = {});

struct PopupMenuOptions {
  Key key;
  std::vector<MenuEntry> entries;
  std::function<void(const std::string&)> onSelected;
  std::function<void()> onCanceled;
  std::string tooltip;
  double width = 220;
  Widget child;  // default: a "more" icon button
  std::string dismissLabel;
};
Widget PopupMenuButton(PopupMenuOptions options);

struct DropdownOptions {
  Key key;
  std::vector<MenuEntry> items;
  std::string value;
  std::string hint;
  std::function<void(const std::string&)> onChanged;  // null: disabled
  // Set: a menu button that always shows this label and reports every pick, never a selection.
  std::optional<std::string> fixedLabel;
};
Widget Dropdown(DropdownOptions options);

}  // namespace quelvo

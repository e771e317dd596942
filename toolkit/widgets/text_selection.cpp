/*
 * Keeps a selection as byte offsets into UTF-8 text and changes it in place. applySelectionKey
 * finds the new extent with the character and line helpers, and the caller tries the copy, cut,
 * paste and menu predicates separately. The clipboard functions look the service up on each call,
 * so they hold no state. Only ClickCounter remembers anything between calls.
 */
#include "widgets/text_selection.h"

#include <algorithm>

#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "widgets/inherited.h"
#include "widgets/menu.h"

namespace quelvo {

int ClickCounter::press(Offset at) {
  MonoTime now = scheduler().now();
  // Each press is compared with the one before it, not with the first of the run. Both limits are
  // inclusive, so exactly 400 ms later still follows.
  bool follows = count_ > 0 && now - last_ <= kDoubleClickTime &&
                 (at - at_).distance() <= kDoubleClickDistance;
  // The count cycles: 1 gives 2, 2 gives 3, and 3 % 3 + 1 gives 1 again.
  count_ = follows ? count_ % 3 + 1 : 1;
  last_ = now;
  at_ = at;
  return count_;
}

size_t previousCharacter(const std::string& s, size_t i) {
  i = std::min(i, s.size());
  if (i == 0) return 0;
  // Steps back over continuation bytes (10xxxxxx) to a lead byte: from 2 in a text holding one
  // two-byte letter it lands on 0.
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) --i;
  return i;
}

size_t nextCharacter(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80) ++i;
  return i;
}

std::pair<size_t, size_t> lineRangeAt(const std::string& text, size_t index) {
  index = std::min(index, text.size());
  // Searching from index - 1 leaves a break at index itself as the end of its line: in "ab\ncd",
  // index 2 gives {0, 2} and index 3 gives {3, 5}. Index 0 is kept out because index - 1 would
  // wrap round.
  size_t start = index == 0 ? 0 : text.rfind('\n', index - 1);
  start = start == std::string::npos ? 0 : (index == 0 ? 0 : start + 1);
  size_t end = text.find('\n', index);
  return {start, end == std::string::npos ? text.size() : end};
}

bool applySelectionKey(const KeyEvent& e, const std::string& text, TextSelection& sel) {
  if (e.alt) return false;
  if (e.ctrl && !e.shift && (e.key == "a" || e.key == "A")) {
    sel = {0, text.size()};
    return true;
  }
  size_t to;
  bool left = e.key == "ArrowLeft", right = e.key == "ArrowRight";
  if (left || right) {
    if (!e.shift && !sel.collapsed()) {
      // A plain arrow ends the selection at the side it points to.
      to = left ? sel.start() : sel.end();
    } else {
      to = left ? previousCharacter(text, sel.extent) : nextCharacter(text, sel.extent);
    }
  } else if (e.key == "Home" || e.key == "End") {
    auto [ls, le] = lineRangeAt(text, sel.extent);
    to = e.ctrl ? (e.key == "Home" ? 0 : text.size()) : (e.key == "Home" ? ls : le);
  } else {
    return false;
  }
  sel.extent = to;
  // Without Shift the base follows the extent, leaving a collapsed caret.
  if (!e.shift) sel.base = to;
  return true;
}

bool isCopyKey(const KeyEvent& e) {
  // Ctrl+Shift+Insert counts as copy only, since isPasteKey refuses Ctrl with Insert.
  return e.ctrl && !e.alt && (((e.key == "c" || e.key == "C") && !e.shift) || e.key == "Insert");
}
bool isCutKey(const KeyEvent& e) {
  return !e.alt && ((e.ctrl && !e.shift && (e.key == "x" || e.key == "X")) ||
                    (e.shift && !e.ctrl && e.key == "Delete"));
}
bool isPasteKey(const KeyEvent& e) {
  return !e.alt && ((e.ctrl && !e.shift && (e.key == "v" || e.key == "V")) ||
                    (e.shift && !e.ctrl && e.key == "Insert"));
}
bool isContextMenuKey(const KeyEvent& e) { return e.key == "Menu" || (e.shift && e.key == "F10"); }

void copyToClipboard(const std::string& text) {
  if (auto c = platformService<Clipboard>()) c->writeText(text);
}

void setPrimarySelection(const std::string& text) {
  if (auto c = platformService<Clipboard>()) c->writePrimary(text);
}

Task<std::optional<std::string>> readClipboard() {
  auto c = platformService<Clipboard>();
  // A finished task holding nullopt lets callers await the result the same way with or without a
  // service.
  if (!c) return readyTask(std::optional<std::string>());
  return c->readText();
}

Task<std::optional<std::string>> readPrimarySelection() {
  auto c = platformService<Clipboard>();
  if (!c) return readyTask(std::optional<std::string>());
  return c->readPrimary();
}

Task<std::optional<std::string>> showTextMenu(BuildContext& context, Offset at,
                                              TextMenuAbilities can) {
  // The labels can be translated; the values are fixed because callers compare the answer with
  // them.
  const auto& l = of<TextSelectionLabels>(context);
  std::vector<MenuEntry> entries{
      {.value = "cut", .label = l.cut, .enabled = can.cut},
      {.value = "copy", .label = l.copy, .enabled = can.copy},
      {.value = "paste", .label = l.paste, .enabled = can.paste},
      MenuEntry::separator(),
      {.value = "select-all", .label = l.selectAll, .enabled = can.selectAll},
  };
  return showMenu(context, Rect{at.x, at.y, 0, 0}, std::move(entries), 200);
}

}  // namespace quelvo

#pragma once
// Text selection shared by text fields and selectable text: the selection itself, counting double
// and triple clicks, the keys that move and extend it, the clipboard and the X11 primary selection
// (through the platform's clipboard service) and the Cut / Copy / Paste / Select all menu.
#include <optional>
#include <string>
#include <utility>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "widgets/element.h"
#include "widgets/focus.h"

namespace quelvo {

// base stays where the selection began; extent moves (the caret is there). Byte offsets.
struct TextSelection {
  size_t base = 0, extent = 0;
  size_t start() const { return std::min(base, extent); }
  size_t end() const { return std::max(base, extent); }
  bool collapsed() const { return base == extent; }
  bool operator==(const TextSelection&) const = default;
};

// The labels of the text menu; an app shares its translations with
// Provide(TextSelectionLabels{...}).
struct TextSelectionLabels {
  std::string cut = "Cut", copy = "Copy", paste = "Paste", selectAll = "Select all";
  bool operator==(const TextSelectionLabels&) const = default;
};

// Counts presses that follow each other closely in time and place.
class ClickCounter {
 public:
  static constexpr Duration kDoubleClickTime{400};  // GTK's default gtk-double-click-time
  static constexpr double kDoubleClickDistance = 5;
  // 1 for a single press, 2 for a double, 3 for a triple (then 1 again).
  int press(Offset at);

 private:
  MonoTime last_{};
  Offset at_;
  int count_ = 0;
};

// The line (between line breaks) around index, as [start, end) without the break.
std::pair<size_t, size_t> lineRangeAt(const std::string& text, size_t index);
size_t previousCharacter(const std::string& text, size_t index);
size_t nextCharacter(const std::string& text, size_t index);

// Moves or extends sel for arrows, Home and End (Shift extends) and Ctrl+A; answers whether the
// key was one of them.
bool applySelectionKey(const KeyEvent& e, const std::string& text, TextSelection& sel);
bool isCopyKey(const KeyEvent& e);         // Ctrl+C, Ctrl+Insert
bool isCutKey(const KeyEvent& e);          // Ctrl+X, Shift+Delete
bool isPasteKey(const KeyEvent& e);        // Ctrl+V, Shift+Insert
bool isContextMenuKey(const KeyEvent& e);  // Menu, Shift+F10

// The platform clipboard and primary selection; nothing happens without a clipboard service.
void copyToClipboard(const std::string& text);
void setPrimarySelection(const std::string& text);
Task<std::optional<std::string>> readClipboard();
Task<std::optional<std::string>> readPrimarySelection();

// The text menu at a point in root coordinates: answers "cut", "copy", "paste", "select-all" or
// nothing when dismissed. Entries that cannot act show disabled.
struct TextMenuAbilities {
  bool cut = false, copy = false, paste = false, selectAll = false;
};
Task<std::optional<std::string>> showTextMenu(BuildContext& context, Offset at,
                                              TextMenuAbilities can);

}  // namespace quelvo

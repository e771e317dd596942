#pragma once
// Keyboard focus: one primary focus node per root; key events go to it first.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/notifier.h"

namespace quelvo {

class Element;
class RenderBox;
class RootView;

struct KeyEvent {
  // "Enter", "Tab", "Backspace", "Delete", "Escape", "ArrowLeft", "Home", " ", "a", ...; "Paste"
  // carries the clipboard's text, read by the host; "Preedit" the text an input method is
  // composing (empty: it stopped), "CommitComposing" keeps that text as it stands.
  std::string key;
  std::string text;  // the text it types, if any
  bool shift = false, ctrl = false, alt = false;
  bool down = true;
  bool repeat = false;       // a second down of a key held without an up (auto-repeat)
  bool synthesized = false;  // made by the toolkit or the tester, not by a device
};

// A focusable place. Owned by a widget's state or by the page; notifies when its focus changes.
class FocusNode : public ChangeNotifier {
 public:
  explicit FocusNode(std::string debugLabel = {}) : debugLabel_(std::move(debugLabel)) {}
  ~FocusNode() override;
  void requestFocus();
  void unfocus();
  bool hasFocus() const { return focused_; }
  const std::string& debugLabel() const { return debugLabel_; }
  // Answers true when it handled the key.
  std::function<bool(const KeyEvent&)> onKey;
  bool skipTraversal = false;

  // Set by the widget that hosts the node.
  void attach(RootView* root, Element* element);
  void detach(Element* element);
  Element* element() const { return element_; }

 private:
  friend class FocusManager;
  std::string debugLabel_;
  RootView* root_ = nullptr;
  Element* element_ = nullptr;
  bool focused_ = false;
  bool pending_ = false;
};

// Whether focus highlights follow the last input (shown after keys, hidden after a pointer) or
// are always shown, as with a remote control. Process-wide, like the input devices.
enum class FocusHighlightStrategy { automatic, alwaysTraditional };

class FocusManager : public ChangeNotifier {
 public:
  explicit FocusManager(RootView& root) : root_(root) {}
  ~FocusManager() override;
  FocusNode* primary() const { return primary_; }
  static void setHighlightStrategy(FocusHighlightStrategy strategy);
  static FocusHighlightStrategy highlightStrategy();
  // Whether a focused control shows its highlight now.
  bool highlightShown() const;
  // The last input came from a pointer (or from the keyboard); listeners hear of a change.
  void noteInput(bool pointer);
  void focus(FocusNode* node);
  void clear() { focus(nullptr); }
  // Moves focus to the next (or previous) attached node in tree order; answers whether it moved.
  bool next(bool backwards = false);
  // What Tab and Shift+Tab do; the root sets it to walk the controls it paints. Without it, next().
  std::function<bool(bool backwards)> traverse;
  // Arrow keys nothing else took (the root moves the focus within a list or a tab bar).
  std::function<bool(const KeyEvent&)> arrows;
  // A control with no focus node of its own (a plain tappable area) takes the focus by its
  // semantics id; Enter and Space press it.
  void focusControl(uint64_t id, std::function<void()> press, const RenderBox* box, Alive alive);
  // The id focusControl gave, while that control holds the focus; 0 otherwise.
  uint64_t focusedControl() const { return primary_ == &standIn_ ? standInId_ : 0; }
  // That control's render object, while it lives.
  const RenderBox* focusedControlBox() const;
  // The keyboard moved the focus where it is now: its ring shows until the focus moves otherwise.
  void markTraversed() { traversed_ = primary_, traversedId_ = focusedControl(); }
  bool traversedHere() const {
    return primary_ && traversed_ == primary_ && traversedId_ == focusedControl();
  }
  bool dispatch(const KeyEvent& e);
  void forget(FocusNode* node);
  std::vector<FocusNode*> traversalOrder() const;
  // Keys nobody focused handled (Escape for a dialog, back) go to these, the latest first.
  [[nodiscard]] Subscription addKeyHandler(std::function<bool(const KeyEvent&)> handler);
  // The attached node of e or of its nearest ancestor that has one.
  FocusNode* nodeAtOrAbove(const Element* e) const;

 private:
  std::map<int, std::function<bool(const KeyEvent&)>> handlers_;
  int nextHandler_ = 0;
  friend class FocusNode;
  RootView& root_;
  FocusNode* primary_ = nullptr;
  FocusNode standIn_{"control"};
  uint64_t standInId_ = 0;
  std::function<void()> standInPress_;
  const RenderBox* standInBox_ = nullptr;
  Alive standInAlive_;
  const FocusNode* traversed_ = nullptr;
  uint64_t traversedId_ = 0;
  bool lastInputPointer_ = false;
  std::map<Element*, FocusNode*> attached_;
  std::set<FocusNode*> known_;
};

}  // namespace quelvo

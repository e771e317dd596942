#pragma once
// Focus widgets on top of the focus manager: a Focus that hosts a node (autofocus, activation by
// Enter, keypad Enter, Space and Select, focus-inside reports), traversal groups that arrow keys
// stay inside first, arrow-key traversal by geometry, and unfocusing on taps outside any field.
#include <functional>
#include <string>

#include "widgets/element.h"
#include "widgets/focus.h"

namespace quelvo {

struct FocusOptions {
  Key key;
  Borrowed<FocusNode> node;  // owned by the page; an own one otherwise
  std::string debugLabel;
  bool autofocus = false;  // asks for focus after the first frame it is in
  bool skipTraversal = false;
  std::function<void()> onActivate;
  std::function<bool(const KeyEvent&)> onKey;  // before activation
  // Whether the focus is on this node or inside its subtree, on every change.
  std::function<void(bool)> onFocusChange;
  Widget child;
};
class FocusWidget : public StatefulWidget {
 public:
  FocusOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget Focus(FocusOptions options);

// Arrow keys move among the nodes of the group holding the focus before looking outside it.
class FocusTraversalGroupWidget : public StatelessWidget {
 public:
  Widget child;
  Widget build(BuildContext&) const override { return child; }
};
Widget FocusTraversalGroup(Widget child, Key key = {});

enum class TraversalDirection { up, down, left, right };
// Moves the focus to the nearest node in direction; false when there is none.
bool moveFocus(FocusManager& focus, TraversalDirection direction);
// Whether e is one of the keys that activate a focused control.
bool isActivationKey(const KeyEvent& e);

// Sends arrow keys nobody focused handled to moveFocus (the TV mode and keyboard users).
struct KeyboardTraversalOptions {
  Key key;
  bool arrows = true;
  Widget child;
};
class KeyboardTraversalWidget : public StatefulWidget {
 public:
  KeyboardTraversalOptions o;
  std::unique_ptr<StateBase> createState() const override;
};
Widget KeyboardTraversal(KeyboardTraversalOptions options);

// A tap that lands on nothing that takes taps removes the keyboard focus.
Widget UnfocusOnTapOutside(Widget child);

// Asks for focus once the next frame has laid out the node.
void requestFocusAfterFrame(FocusNode& node);

}  // namespace quelvo

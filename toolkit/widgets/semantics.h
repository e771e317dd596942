#pragma once
// Semantics: what assistive technologies see of the tree. Controls describe themselves (role,
// label, states, the press action); texts, labelled images and tappable areas are found on their
// own. collectSemantics() walks the painted tree (so hidden routes, overlay entries under an opaque
// one and zero opacity are left out) and answers the nodes in reading order.
//
//   Semantics({.role = SemanticsRole::button, .label = "Connect", .onPress = connect, .child =
//   ...}) ExcludeSemantics(decoration)           // nothing below is seen MergeSemantics(row) //
//   one node labelled with every text below Semantics({.liveRegion = true, .child = Text(status)})
//   // changes are announced
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/lifetime.h"
#include "foundation/notifier.h"
#include "widgets/basic.h"

namespace quelvo {

class FocusNode;
class RootView;

enum class SemanticsRole {
  none,
  button,
  toggleButton,
  checkBox,
  radioButton,
  switchButton,
  textField,
  text,
  image,
  list,
  listItem,
  dialog,
  page,
  header,
  link,
  group,
  tabList,
  tab
};

// An edit assistive tools ask of a text field; offsets in characters of the committed text.
struct SemanticsTextEdit {
  enum class Kind { setText, insert, remove, copy, cut, paste } kind = Kind::setText;
  std::string text;           // setText, insert
  size_t start = 0, end = 0;  // insert and paste at start
};

// One node as the tree shows it after a frame.
struct SemanticsData {
  uint64_t id = 0;  // stable while its render object lives
  SemanticsRole role = SemanticsRole::none;
  std::string label, description;
  std::optional<std::string> value;  // a field's text as shown (bullets when obscured)
  size_t caret = 0;                  // in characters, for fields
  std::optional<bool> checked, selected, expanded, enabled;
  bool focusable = false, focused = false, obscured = false, multiline = false;
  bool live = false;      // a live region: changes of its text are announced
  bool hidden = false;    // the subtree is left out
  bool merge = false;     // the subtree forms this one node
  bool implicit = false;  // found on a tappable area, not declared
  // A list item's place among all the list's items, built or not (1-based; 0: not in a list).
  int positionInSet = 0, setSize = 0;
  std::function<void()> onPress;
  std::function<void()> onFocus;
  std::function<void(const SemanticsTextEdit&)> onTextEdit;  // editable fields
  Borrowed<FocusNode> focusNode;   // the control's own focus node, if it has one
  const RenderBox* box = nullptr;  // the declaring render object, while alive holds
  Alive alive;                     // false once the declaring render object is gone
};

struct SemanticsNode {
  SemanticsData data;
  Rect rect;            // root px
  bool showing = true;  // inside the window and its clips
  std::vector<SemanticsNode> children;
};

struct SemanticsOptions {
  Key key;
  std::optional<SemanticsRole> role;
  std::string label, description;
  std::optional<std::string> value;
  std::optional<bool> checked, selected, expanded, enabled;
  Borrowed<FocusNode> focusNode;  // focused state and grabbing focus
  bool obscured = false;
  bool liveRegion = false;
  bool hidden = false;
  bool merge = false;
  std::function<void()> onPress;
  std::function<void(const SemanticsTextEdit&)> onTextEdit;
  Widget child;
};

class SemanticsWidget : public RenderWidget {
 public:
  SemanticsOptions o;
  std::unique_ptr<RenderBox> createRender() const override;
  void updateRender(RenderBox& r) const override;
  Widgets childWidgets() const override { return {o.child}; }
  std::string typeName() const override { return "Semantics"; }
};
Widget Semantics(SemanticsOptions options);
Widget ExcludeSemantics(Widget child, bool excluding = true);
Widget MergeSemantics(Widget child, std::string label = {});

// A fresh id for a render object that declares semantics.
uint64_t nextSemanticsId();

// The semantics of what view paints now: a root node (role none) whose children are the top
// nodes in reading order.
SemanticsNode collectSemantics(RootView& view);

// For the tester: the nodes below root, depth first, in reading order.
std::vector<const SemanticsNode*> flattenSemantics(const SemanticsNode& root);

const char* semanticsRoleName(SemanticsRole role);

}  // namespace quelvo

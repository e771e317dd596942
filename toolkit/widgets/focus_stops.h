#pragma once
// The keyboard's walk over what the window shows: the controls of the top page, or of the modal
// route (dialog, sheet) over it, in visual reading order (mirrored right to left). Every control
// the semantics name is a stop, with or without a focus node of its own; a page that is not
// painted, a closed sheet and an invisible control are none.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/lifetime.h"
#include "widgets/geometry.h"

namespace quelvo {

class FocusNode;
class RenderBox;
class RootView;
struct KeyEvent;
struct SemanticsNode;

struct FocusStop {
  uint64_t id = 0;                 // the control's semantics id
  FocusNode* node = nullptr;       // its own focus node, if any
  std::function<void()> press;     // what Enter and Space do on a control without a node
  const RenderBox* box = nullptr;  // the declaring render object, while alive holds
  Alive alive;
  Rect rect;           // root px
  uint64_t group = 0;  // the list or tab bar it belongs to (its semantics id), 0 outside any
};

// The stops of what view paints now, in the order Tab visits them.
std::vector<FocusStop> focusStops(RootView& view);
// Moves the focus to the next (or previous) stop, wrapping at the ends, and scrolls it into view;
// false when the window shows no control.
bool traverseFocusStops(RootView& view, bool backwards);
// An arrow key moves the focus to the previous or next stop of the focused one's list or tab bar
// (Left and Right mirrored right to left); false outside one, at its ends or for other keys.
bool moveFocusWithinGroup(RootView& view, const KeyEvent& key);
// Gives the controls of a collected tree without a focus node of their own the root's stand-in
// (grabbing focus, the focused flag), so assistive tools see and move the keyboard's focus.
void markFocusStops(RootView& view, SemanticsNode& root);
// The colour of the ring the root draws around the keyboard's focus.
inline constexpr Color kFocusRingColor = Color::rgb(0x3d5afe);
// The focused control's outline, root px, while the keyboard's focus highlight is shown.
std::optional<Rect> focusRingRect(RootView& view);

}  // namespace quelvo

#pragma once
// The tappable base of the shared buttons: press feedback (dimmed while held), keyboard focus
// inside a TvFocusRing in the element's own shape, Enter or Space to activate, disabled without an
// action.
#include <functional>
#include <string>

#include "widgets/basic.h"

namespace quelvo {

struct PressableOptions {
  Key key;
  std::function<void()> onPressed;  // none: disabled
  double focusRadius = 0;           // corner radius of the focus ring
  std::string label;                // accessible label
  std::string tooltip;              // shown while the pointer rests on it
  bool focusable = true;
  bool autofocus = false;
  // Pressed or holding the focus, on every change (for a child that draws its own highlight).
  std::function<void(bool)> onHighlightChanged;
  Widget child;
};

class PressableWidget : public StatefulWidget {
 public:
  PressableOptions o;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "Pressable"; }
};
Widget Pressable(PressableOptions options);

// The opacity of a pressed element (its press feedback).
inline constexpr double kPressedOpacity = 0.7;

}  // namespace quelvo

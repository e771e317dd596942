#pragma once
// A tappable piece that a screen reader reads as one named button: the gesture and the button
// carry the same label and the same action, so a pointer tap and an assistive press do the same.
#include <functional>
#include <optional>
#include <string>

#include "widgets/element.h"

namespace quelvo {

struct LabelledTapOptions {
  Key key;
  std::string label;
  std::function<void()> onTap;
  Widget child;
  std::optional<bool> selected;
  // When false, the pointer shows no hand and the button reads as disabled.
  std::optional<bool> enabled;
};
Widget LabelledTap(LabelledTapOptions options);
Widget LabelledTap(Key key, std::string label, std::function<void()> onTap, Widget child);

}  // namespace quelvo

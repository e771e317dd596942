#pragma once
#include <functional>
#include <string>

#include "widgets/element.h"
#include "widgets/geometry.h"

namespace quelvo {

struct GradientPillButtonOptions {
  Key key;
  std::string label;
  std::function<void()> onTap;
  double minWidth = 140;
  double horizontalPadding = 18;
  // The fill runs from `start` on the left to `end` on the right.
  Color start;
  Color end;
};

// A card's call to action: one bold white line on a horizontal gradient stadium, ringed when the
// TV focus is on it.
Widget GradientPillButton(GradientPillButtonOptions options);

}  // namespace quelvo

#pragma once
// A subtree laid out in a fixed direction whatever the locale's: for a control whose sides mean
// left and right, not start and end. The locale itself is kept.
#include "widgets/element.h"
#include "widgets/geometry.h"

namespace quelvo {

Widget WithDirection(TextDirection direction, Widget child);

}  // namespace quelvo

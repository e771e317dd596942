#pragma once
// The frame of the business pages that scroll one column: the page background, the app bar with
// its title, and the column centred at most maxWidth wide.
#include "widgets/element.h"

namespace quelvo {

Widget BusinessPageFrame(Widget title, double maxWidth, double spacing, Widgets column);

}  // namespace quelvo

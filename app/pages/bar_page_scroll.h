#pragma once
// The scrolling body of a page under its title bar (the server settings, the TV pages): 16 at the
// sides, the bar's 80 below the top inset, 28 at the bottom.
#include "widgets/element.h"

namespace quelvo {

Widget BarPageScroll(BuildContext& context, Key key, Widget child);

}  // namespace quelvo

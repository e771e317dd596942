#pragma once
// The layout the split pages share: their cards in one centred column that scrolls under the bar,
// with the bottom bar below.
#include "widgets/element.h"

namespace quelvo {

// `cards` 14 apart in a column centred at most `maxWidth` wide.
Widget SplitCardColumn(Widgets cards, double maxWidth);

// `scroll` filling the page with `bar` over its top and `bottomBar` under it.
Widget SplitBarredPage(Widget scroll, Widget bar, Widget bottomBar);

}  // namespace quelvo

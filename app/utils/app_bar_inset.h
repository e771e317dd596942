#pragma once
// Where a page's content starts so that it is clear of the app bar.
#include "widgets/element.h"

namespace quelvo {

inline constexpr double kToolbarHeight = 56;

// The top system padding + the toolbar height + extra.
double appBarInset(BuildContext& context, double extra = 12);

}  // namespace quelvo

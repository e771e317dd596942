#pragma once
// The margins that keep a checkout column (form and bar) 720 wide and centred on wide windows.
#include "widgets/geometry.h"

namespace quelvo {

class Element;
using BuildContext = Element;

inline constexpr double kCheckoutColumnWidth = 720;
inline constexpr double kCheckoutColumnMinWindow = 752;
inline constexpr double kCheckoutColumnMargin = 16;

// Sides (width − 720) / 2 above a window of 752, else 16; top and bottom 16.
EdgeInsets checkoutColumnPaddingFor(double windowWidth);
EdgeInsets checkoutColumnPadding(BuildContext& context);

}  // namespace quelvo

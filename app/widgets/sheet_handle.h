#pragma once
// The small rounded bar centred at a bottom sheet's top that shows it can be dragged down.
#include "widgets/basic.h"

namespace quelvo {

Widget SheetHandle(Color color, EdgeInsets margin = {});

}  // namespace quelvo

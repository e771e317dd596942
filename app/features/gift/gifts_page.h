#pragma once
// The gifts hub: buy a gift (or learn why not here), open a typed code, and the signed-in user's
// own gifts with their status, renewal and unpaid actions. The home header's gift button opens it.
#include "widgets/element.h"

namespace quelvo {

Widget MakeGiftsPage();

// The home header's gift button: nothing while signed out.
Widget GiftHomeButton();

}  // namespace quelvo

#pragma once
// The invite's gift in its violet disc, as the invite sheet and the invite banner show it.
#include "widgets/element.h"

namespace quelvo {

// The referral violet gift on a disc of `size` across.
Widget InviteGiftMark(double size, double iconSize);

}  // namespace quelvo

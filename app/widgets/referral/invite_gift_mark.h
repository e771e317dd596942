#pragma once
// The invite's gift in its violet disc, as the invite sheet and the invite banner show it.
#include "widgets/element.h"
#include "widgets/geometry.h"

namespace quelvo {

inline constexpr Color kInviteViolet = Color::argb(0xFF8B5CF6);

// The violet gift on a disc of `size` across.
Widget InviteGiftMark(double size, double iconSize);

}  // namespace quelvo

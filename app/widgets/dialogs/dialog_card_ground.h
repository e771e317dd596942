#pragma once
// The ground of the dark dialog cards and of the notice cards drawn like them.
#include "widgets/geometry.h"

namespace quelvo {

inline constexpr Color kDialogCardGround = Color::argb(0xFF101B30);

}  // namespace quelvo

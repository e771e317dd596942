#pragma once
// The promo field's look on the dark checkout pages: a dark fill, light text, an accent border
// when focused. The store promo field uses it too.
#include "widgets/basic.h"

namespace quelvo {

inline constexpr double kPromoFieldRadius = 12;
inline constexpr double kPromoFieldFocusedBorder = 2;
inline constexpr double kPromoFieldPadding = 16;

Widget PromoFieldTheme(Widget child);

}  // namespace quelvo

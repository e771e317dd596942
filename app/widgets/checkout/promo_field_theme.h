#pragma once
// The promo field's look on the dark checkout pages: a dark fill, light text, an accent border
// when focused. The store promo field uses it too.
#include "widgets/basic.h"

namespace quelvo {

Widget PromoFieldTheme(Widget child);

}  // namespace quelvo

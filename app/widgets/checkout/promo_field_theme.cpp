#include "widgets/checkout/promo_field_theme.h"

#include "widgets/checkout/checkout_colors.h"
#include "widgets/inherited.h"
#include "widgets/light_on_dark_theme.h"

namespace quelvo {
namespace {}  // namespace

Widget PromoFieldTheme(Widget child) {
  namespace c = checkout_colors;
  ThemeData theme = lightOnDarkTheme(
      {.primary = c::accent, .surface = c::tile, .muted = c::muted, .outline = c::border});
  // Outlined on a dark fill; focus brightens the border and doubles it.
  theme.input.radius = kPromoFieldRadius;
  theme.input.borderWidth = 1;
  theme.input.focusedBorderWidth = kPromoFieldFocusedBorder;
  theme.input.fill = c::tile;
  theme.input.focusedBorder = checkout_colors::highlight;
  return Provide(theme, std::move(child));
}

}  // namespace quelvo

#include "widgets/checkout/promo_field_theme.h"

#include "widgets/checkout/checkout_colors.h"
#include "widgets/inherited.h"

namespace quelvo {
namespace {
constexpr Color kPromoFieldFocusedColor = Color::argb(0xFF8FB0FF);
}  // namespace

Widget PromoFieldTheme(Widget child) {
  namespace c = checkout_colors;
  ThemeData theme;
  theme.primary = c::accent;
  theme.onPrimary = Colors::white;
  theme.surface = c::tile;
  theme.onSurface = Colors::white;
  theme.muted = c::muted;
  theme.outline = c::border;
  theme.text.color = Colors::white;
  // Outlined on a dark fill; focus brightens the border and doubles it.
  theme.input.radius = kPromoFieldRadius;
  theme.input.borderWidth = 1;
  theme.input.focusedBorderWidth = kPromoFieldFocusedBorder;
  theme.input.fill = c::tile;
  theme.input.focusedBorder = kPromoFieldFocusedColor;
  return Provide(theme, std::move(child));
}

}  // namespace quelvo

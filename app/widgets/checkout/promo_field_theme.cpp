#include "widgets/checkout/promo_field_theme.h"

#include "widgets/checkout/checkout_colors.h"
#include "widgets/inherited.h"

namespace quelvo {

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
  return Provide(theme, std::move(child));
}

}  // namespace quelvo

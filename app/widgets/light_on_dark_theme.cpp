/*
 * Copies a dark panel's own colours into a fresh theme and fixes the text and the marks on the
 * surface to white.
 */
#include "widgets/light_on_dark_theme.h"

namespace quelvo {

ThemeData lightOnDarkTheme(const LightOnDarkColors& colors) {
  ThemeData theme;
  theme.primary = colors.primary;
  theme.onPrimary = colors.onPrimary;
  theme.surface = colors.surface;
  theme.onSurface = Colors::white;
  theme.muted = colors.muted;
  theme.outline = colors.outline;
  theme.error = colors.error;
  theme.text.color = Colors::white;
  return theme;
}

}  // namespace quelvo

#include "widgets/split/location_split_theme.h"

#include "widgets/inherited.h"

namespace quelvo {

Widget SplitTheme(Widget child) {
  ThemeData theme;
  theme.primary = SplitColors::accent;
  theme.onPrimary = Colors::white;
  theme.surface = SplitColors::fieldFill;
  theme.onSurface = Colors::white;
  theme.muted = SplitColors::muted;
  theme.outline = SplitColors::outline;
  theme.error = SplitColors::red;
  theme.text.color = Colors::white;
  return Provide(theme, std::move(child));
}

}  // namespace quelvo

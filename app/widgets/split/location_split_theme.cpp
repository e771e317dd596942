/*
 * Wraps a child in a provided theme built from SplitColors, so that widgets below it which look up
 * the theme get the split page's colours.
 */
#include "widgets/split/location_split_theme.h"

#include "widgets/inherited.h"
#include "widgets/light_on_dark_theme.h"

namespace quelvo {

Widget SplitTheme(Widget child) {
  return Provide(lightOnDarkTheme({.primary = SplitColors::accent,
                                   .surface = SplitColors::fieldFill,
                                   .muted = SplitColors::muted,
                                   .outline = SplitColors::outline,
                                   .error = SplitColors::red}),
                 std::move(child));
}

}  // namespace quelvo

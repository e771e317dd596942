#pragma once
// The best-location page's colours and the small pieces its views share.
#include "widgets/animation.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

namespace BestLocationColors {
inline constexpr Color green = signal_colors::locationGood;
inline constexpr Color blue = app_colors::accentDeep;
inline constexpr Color amber = Color::rgb(0xF2B544);
inline constexpr Color muted = Color::rgb(0x8A9BB8);
inline constexpr Color card = app_colors::noticeSurface;
inline constexpr Color outline = Color::rgb(0x1A2C4D);
inline constexpr Color homeGround = Color::rgb(0x10261F);
}  // namespace BestLocationColors

// Ease-in cubic: the leaving view's curve.
Curve bestLocationEaseInCubic();
// A column of the page's sections, stretched, 14 apart.
Widget bestLocationColumn(Widgets children, double spacing = 14);
// A dark rounded card holding a column.
Widget bestLocationCard(Widgets children, Key key = {}, std::optional<Color> border = std::nullopt,
                        std::optional<Color> ground = std::nullopt);
// The child under a key, for the view switcher.
Widget KeyedBox(Widget child, Key key);

}  // namespace quelvo

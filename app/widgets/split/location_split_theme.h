#pragma once
// The location split page's own dark look: its colours and the theme its page and sheets share.
#include "widgets/app_colors.h"
#include "widgets/element.h"
#include "widgets/geometry.h"
#include "widgets/signal_colors.h"

namespace quelvo {

namespace SplitColors {
inline constexpr Color background = Color::argb(0xFF0B1222);
inline constexpr Color sheet = Color::argb(0xFF111A2E);
inline constexpr Color card = Color::argb(0xFF162238);
inline constexpr Color fieldFill = Color::argb(0xFF1B2942);
inline constexpr Color outline = Color::argb(0xFF2C3D5E);
inline constexpr Color selected = Color::argb(0xFF1E3357);
inline constexpr Color accent = Color::argb(0xFF6FA0FF);
inline constexpr Color muted = app_colors::noticeMuted;
inline constexpr Color amber = Color::argb(0xFFFFB74D);
inline constexpr Color required = Color::argb(0xFFFF6B8B);
inline constexpr Color red = app_colors::errorRed;
inline constexpr Color darkRed = signal_colors::failureGround;
}  // namespace SplitColors

// The child under the page's dark theme (Raleway, light text, dark surfaces).
Widget SplitTheme(Widget child);

}  // namespace quelvo

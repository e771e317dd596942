#pragma once
// Colours shared by the application's own elements.
#include "widgets/app_colors.h"
#include "widgets/canvas.h"

namespace quelvo::brand {

inline constexpr Color gradientLeft = app_colors::accentDeep;
inline constexpr Color gradientRight = app_colors::accent;
inline constexpr Color primaryBase = app_colors::sheetBorder;
inline constexpr Color darkField = app_colors::noticeSurface;
inline constexpr Color darkFieldBorder = app_colors::noticeTile;
inline constexpr Color muted = Color::argb(0xFF304281);
inline constexpr Color mutedLight = Color::argb(0xFF607397);
inline constexpr Color pageBackground = Color::argb(0xFF0A1220);
// The standard red and red accent; an error text in either reports itself as a notice.
inline constexpr Color red = Color::argb(0xFFF44336);
inline constexpr Color redAccent = Color::argb(0xFFFF5252);

inline Gradient gradient() {
  return Gradient::linear(Alignment::centerLeft(), Alignment::centerRight(),
                          {{0, gradientLeft}, {1, gradientRight}});
}

}  // namespace quelvo::brand

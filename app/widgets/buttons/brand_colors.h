#pragma once
// Colours shared by the application's own elements.
#include "widgets/canvas.h"

namespace quelvo::brand {

inline constexpr Color gradientLeft = Color::argb(0xFF4265E8);
inline constexpr Color gradientRight = Color::argb(0xFF597CFF);
inline constexpr Color primaryBase = Color::argb(0xFF243D9A);
inline constexpr Color darkField = Color::argb(0xFF0E192D);
inline constexpr Color darkFieldBorder = Color::argb(0xFF13233F);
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

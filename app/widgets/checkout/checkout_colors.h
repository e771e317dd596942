#pragma once
// The colours the checkout elements share on the dark pages.
#include "widgets/app_colors.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/canvas.h"

namespace quelvo::checkout_colors {

inline constexpr Color accent = app_colors::accent;
inline constexpr Color tile = Color::argb(0xFF0E192D);
inline constexpr Color tileSelected = Color::argb(0xFF22386F);
inline constexpr Color border = Color::argb(0xFF243D9A);
inline constexpr Color amber = Color::argb(0xFFFFB300);
inline constexpr Color green = Color::argb(0xFF34C77B);
inline constexpr Color muted = Color::argb(0xFF91A8CE);
inline constexpr Color card = Color::argb(0xFF111E36);
inline constexpr Color background = brand::pageBackground;

}  // namespace quelvo::checkout_colors

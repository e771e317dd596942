#pragma once
// The colours the checkout elements share on the dark pages.
#include "widgets/app_colors.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/canvas.h"

namespace quelvo::checkout_colors {

inline constexpr Color accent = app_colors::accent;
inline constexpr Color tile = Color::argb(0xFF0E192D);
inline constexpr Color tileSelected = Color::argb(0xFF22386F);
inline constexpr Color border = app_colors::sheetBorder;
inline constexpr Color amber = Color::argb(0xFFFFB300);
inline constexpr Color green = Color::argb(0xFF34C77B);
inline constexpr Color muted = app_colors::mutedSoft;
inline constexpr Color card = app_colors::sheetCard;
inline constexpr Color background = brand::pageBackground;

}  // namespace quelvo::checkout_colors

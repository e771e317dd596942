#pragma once
// The colours the checkout elements share on the dark pages.
#include "widgets/app_colors.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/canvas.h"
#include "widgets/signal_colors.h"

namespace quelvo::checkout_colors {

inline constexpr Color accent = app_colors::accent;
inline constexpr Color tile = app_colors::noticeSurface;
// The lighter blue of a focused field and of a place to choose.
inline constexpr Color highlight = Color::argb(0xFF8FB0FF);
inline constexpr Color tileSelected = Color::argb(0xFF22386F);
inline constexpr Color border = app_colors::sheetBorder;
inline constexpr Color amber = signal_colors::pending;
inline constexpr Color green = signal_colors::confirmed;
inline constexpr Color muted = app_colors::mutedSoft;
inline constexpr Color card = app_colors::sheetCard;
inline constexpr Color background = brand::pageBackground;

}  // namespace quelvo::checkout_colors

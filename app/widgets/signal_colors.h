#pragma once
// The colours of states and accents that many pages share beside the roles of app_colors: a page
// that shows a failure, a success or a slow measure uses the name here.
#include "widgets/canvas.h"

namespace quelvo::signal_colors {

// A failure, an alert or a removal.
inline constexpr Color failure = Color::argb(0xFFF06B6B);
// A success, a granted or healthy state.
inline constexpr Color success = Color::argb(0xFF6FD39B);
// The accent of the sharing, device and location pages: a selected border, a primary action.
inline constexpr Color shareAccent = Color::argb(0xFF4B6EF0);
// A quiet blue for a secondary state: a slow measure, an unknown group, a muted label.
inline constexpr Color quietBlue = Color::argb(0xFF789BDD);
// The referral programme's violet, and the lighter purple of its badges and marks.
inline constexpr Color referralViolet = Color::argb(0xFF8B5CF6);
inline constexpr Color referralPurple = Color::argb(0xFFA78BFA);

}  // namespace quelvo::signal_colors

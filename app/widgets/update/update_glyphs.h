#pragma once
// Material icon glyphs of the update views, and the colours of their steps.
#include "widgets/app_icons.h"
#include "widgets/text.h"

namespace quelvo::update_glyphs {

// A step under way (blue), a step done (green) and the track of the download bar.
inline constexpr Color busy = Color::argb(0xFFA5BCFF);
inline constexpr Color done = Color::argb(0xFF78D6A2);
inline constexpr Color track = Color::argb(0xFF26335A);
}  // namespace quelvo::update_glyphs

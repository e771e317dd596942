#pragma once
// Material icon glyphs of the update views, and the colours of their steps.
#include "widgets/text.h"

namespace quelvo::update_glyphs {
inline const IconData download{0xe2c4}, checkCircle{0xe86c}, restart{0xf053}, error{0xe000},
    refresh{0xe5d5}, terminal{0xeb8e}, copy{0xe14d}, package{0xe1a1}, shield{0xe9e0}, close{0xe5cd},
    systemUpdate{0xe62a}, chevronRight{0xe5cc};

// A step under way (blue), a step done (green) and the track of the download bar.
inline constexpr Color busy = Color::argb(0xFFA5BCFF);
inline constexpr Color done = Color::argb(0xFF78D6A2);
inline constexpr Color track = Color::argb(0xFF26335A);
}  // namespace quelvo::update_glyphs

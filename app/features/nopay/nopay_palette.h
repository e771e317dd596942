#pragma once
// The trial's tones: its sheets, cards, dialogs and pages use these names, so that one blue, one
// orange and one card are the same everywhere in the trial.
#include "widgets/geometry.h"

namespace quelvo::nopay_palette {

inline constexpr Color blue = Color::rgb(0x3B82F6);
inline constexpr Color orange = Color::rgb(0xF59E0B);
inline constexpr Color green = Color::rgb(0x22C55E);
// A card or sheet, its border, its text and its secondary text.
inline constexpr Color surface = Color::rgb(0x121A2C);
inline constexpr Color border = Color::rgb(0x2A3650);
inline constexpr Color text = Color::rgb(0xE8EDF7);
inline constexpr Color muted = Color::rgb(0x9AA8C7);

}  // namespace quelvo::nopay_palette

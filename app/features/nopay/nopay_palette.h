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

// The lighter hues its checks, cards and settings share, so that one red or one light green is the
// same wherever it shows.
inline constexpr Color red = Color::rgb(0xEF4444);
inline constexpr Color lightGreen = Color::rgb(0x34D399);
inline constexpr Color lightBlue = Color::rgb(0x60A5FA);
inline constexpr Color paleBlue = Color::rgb(0x93C5FD);
inline constexpr Color greyBlue = Color::rgb(0x8A9BBE);
// A dialog or card raised over the page: its ground, its secondary text and the shade behind it.
inline constexpr Color raisedSurface = Color::rgb(0x141C2F);
inline constexpr Color raisedMuted = Color::rgb(0xA3B0CC);
inline constexpr Color barrier = Color::argb(0x99000000);
// The ground of a setting's card.
inline constexpr Color settingFill = Color::rgb(0x111C34);

}  // namespace quelvo::nopay_palette

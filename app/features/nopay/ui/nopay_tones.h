#pragma once
// The trial's tones beside its palette (nopay_palette.h): the lighter hues its checks, cards and
// settings share, so that one red or one light green is the same wherever it shows.
#include "widgets/geometry.h"

namespace quelvo::nopay_tones {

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

}  // namespace quelvo::nopay_tones

#pragma once
// The assistant's text colours, shared by its panel, its cards, the voice button and the export.
#include "widgets/geometry.h"

namespace quelvo {

inline constexpr Color kOskelText = Color::rgb(0xE8ECF6);
inline constexpr Color kOskelMuted = Color::rgb(0x9AA4BD);
// The lighter secondary text of its workspace cards and of the transactions.
inline constexpr Color kOskelSoft = Color::rgb(0xB4BCD2);

}  // namespace quelvo

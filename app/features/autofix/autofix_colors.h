#pragma once
// The fixer's colours: what each meaning is drawn in, the accent's gradient and the card surface.
#include "widgets/app_colors.h"

namespace quelvo {

inline constexpr Color kAutofixSuccess = Color::rgb(0x6FD39B);
inline constexpr Color kAutofixWarning = Color::rgb(0xF2C94C);
inline constexpr Color kAutofixAccent = app_colors::accent;
inline constexpr Color kAutofixFailure = Color::rgb(0xF06B6B);
inline constexpr Color kAutofixMuted = Color::rgb(0x8FA6D1);
inline constexpr Color kAutofixBody = Color::rgb(0xD7E2F5);
inline constexpr Color kAutofixDim = Color::rgb(0x55688F);
// The accent gradient runs from this into kAutofixAccent.
inline constexpr Color kAutofixAccentStart = Color::rgb(0x4265E8);
// The ground of the steps card and the solution cards.
inline constexpr Color kAutofixSurface = Color::argb(0xFF131D33);

}  // namespace quelvo

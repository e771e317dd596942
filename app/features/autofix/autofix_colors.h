#pragma once
// The fixer's colours: what each meaning is drawn in, the accent's gradient and the card surface.
#include "widgets/app_colors.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/signal_colors.h"

namespace quelvo {

inline constexpr Color kAutofixSuccess = signal_colors::success;
inline constexpr Color kAutofixWarning = Color::rgb(0xF2C94C);
inline constexpr Color kAutofixAccent = app_colors::accent;
inline constexpr Color kAutofixFailure = signal_colors::failure;
inline constexpr Color kAutofixMuted = Color::rgb(0x8FA6D1);
inline constexpr Color kAutofixBody = Color::rgb(0xD7E2F5);
inline constexpr Color kAutofixDim = Color::rgb(0x55688F);
// The accent gradient runs from this into kAutofixAccent.
inline constexpr Color kAutofixAccentStart = brand::gradientLeft;
// The ground of the steps card and the solution cards.
inline constexpr Color kAutofixSurface = app_colors::choicePanel;

}  // namespace quelvo

#pragma once
// The accent, the success green and the broken-link icon of the account pages (the accepted share,
// the device link, the devices list).
#include "widgets/app_icons.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"

namespace quelvo {

inline constexpr Color kAccountAccent = signal_colors::shareAccent;
inline constexpr Color kAccountSuccess = signal_colors::approved;

}  // namespace quelvo

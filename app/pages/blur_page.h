#pragma once
// The short-lived success overlay: the caller's content over the blurred, dimmed current page; a
// tap anywhere closes it, and it closes itself after 3 s unless another page covers it.
#include <chrono>

#include "widgets/element.h"

namespace quelvo {

inline constexpr auto kBlurPageLifetime = std::chrono::seconds(3);
inline constexpr uint32_t kBlurPageShade = 0x4D000000;  // black at 30 %
inline constexpr double kBlurPageSigma = 5;

Widget MakeBlurPage(Widget content, bool flag = true);

}  // namespace quelvo

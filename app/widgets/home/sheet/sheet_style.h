#pragma once
// The text style and the colours the location sheet's pieces share.
#include "widgets/text_style.h"

namespace quelvo {

// "Raleway" in a colour, size and weight, line height 1.25.
inline TextStyle sheetText(Color color, double size, FontWeight weight = FontWeight::medium) {
  return {.family = std::string("Raleway"),
          .size = size,
          .weight = weight,
          .color = color,
          .height = 1.25};
}

namespace sheet_colors {
inline constexpr uint32_t kMeta = 0xFF9AB0D6;      // date and label lines
inline constexpr uint32_t kPlace = 0xFFC9D6EE;     // a row's place title
inline constexpr uint32_t kGreyBlue = 0xFF7F95B8;  // hints and details
inline constexpr uint32_t kDivider = 0x1FFFFFFF;   // between rows
inline constexpr uint32_t kGreen = 0xFF5BD1A0;     // connected
inline constexpr uint32_t kAmber = 0xFFF6C177;     // connecting
inline constexpr uint32_t kBlue = 0xFF90CDF4;      // selected
}  // namespace sheet_colors

}  // namespace quelvo

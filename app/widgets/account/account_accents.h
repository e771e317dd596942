#pragma once
// The accent, the success green and the broken-link icon of the account pages (the accepted share,
// the device link, the devices list).
#include "widgets/text.h"

namespace quelvo {

inline constexpr Color kAccountAccent = Color::rgb(0x4B6EF0);
inline constexpr Color kAccountSuccess = Color::rgb(0x43A047);
inline const IconData kAccountLinkOffIcon{0xe16f};

}  // namespace quelvo

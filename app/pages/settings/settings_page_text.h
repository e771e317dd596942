#pragma once
// The one-style text of the account pages drawn on their dark cards (referral, sharing).
#include <string>

#include "widgets/element.h"
#include "widgets/text.h"

namespace quelvo {

// A text of one size, weight and colour; with maxLines, cut to that many lines with an ellipsis.
Widget settingsPageText(const std::string& text, double size, Color color, Key key = {},
                        FontWeight weight = FontWeight::regular, int maxLines = 0);

}  // namespace quelvo

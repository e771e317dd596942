/*
 * Builds a Text from a size, weight and colour, and turns on line limiting with an ellipsis when
 * the caller passes a positive maxLines.
 */
#include "pages/settings/settings_page_text.h"

#include <utility>

namespace quelvo {

Widget settingsPageText(const std::string& text, double size, Color color, Key key,
                        FontWeight weight, int maxLines) {
  TextOptions o{.key = std::move(key), .style = {.size = size, .weight = weight, .color = color}};
  if (maxLines > 0) {
    // Zero, the default, or a negative count leaves both options untouched, so the text wraps
    // freely.
    o.maxLines = maxLines;
    o.overflow = TextOverflow::ellipsis;
  }
  return Text(text, std::move(o));
}

}  // namespace quelvo

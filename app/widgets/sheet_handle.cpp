/*
 * Builds a 40 by 4 pill in the given colour, with the margin around it, centred in its parent.
 */
#include "widgets/sheet_handle.h"

namespace quelvo {

Widget SheetHandle(Color color, EdgeInsets margin) {
  return Center(Container({.width = 40.0,
                           .height = 4.0,
                           .margin = margin,
                           .decoration = BoxDecoration{.color = color, .stadium = true}}));
}

}  // namespace quelvo

#include "widgets/icon_mark.h"

#include <utility>

namespace quelvo {

Widget IconMark(double side, BoxDecoration ground, Widget glyph, Key key) {
  return Container({.key = std::move(key),
                    .width = side,
                    .height = side,
                    .decoration = std::move(ground),
                    .alignment = Alignment::center(),
                    .child = std::move(glyph)});
}

}  // namespace quelvo

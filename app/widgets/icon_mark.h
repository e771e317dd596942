#pragma once
// A glyph centred on a square ground: the tinted disc or rounded tile in front of a title or a
// notice.
#include "widgets/basic.h"

namespace quelvo {

// `glyph` (an Icon) in the middle of a `side`-wide square drawn as `ground`.
Widget IconMark(double side, BoxDecoration ground, Widget glyph, Key key = {});

}  // namespace quelvo

#pragma once
// A card of the sharing pages (the invite's preview, the share link): its rows stretched to the
// width of a tinted, rounded box.
#include "widgets/element.h"

namespace quelvo {

Widget ShareCard(Key key, Widgets rows, double spacing);

}  // namespace quelvo

#pragma once
// The media data every page reads, with the fold snapshot of `FoldRegions` applied.
#include "widgets/widget.h"

namespace quelvo {

Widget FoldAwareMediaQuery(Widget child);

}  // namespace quelvo

#pragma once
// The three small pill badges of the location picker: recommended, trouble from Russia, works
// from Russia. The picker decides when each shows.
#include "widgets/element.h"

namespace quelvo {

// Compact: one line cut with an ellipsis (for large text scales).
Widget RecommendedBadge(bool compact = false);
Widget RuWarningBadge();
Widget RuOkBadge();

}  // namespace quelvo

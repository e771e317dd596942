#pragma once
// The split exit cards in the home screen's card slot, until the home's own slot places them: the
// down-exit card while a signed-in account has down exits it did not dismiss, else the
// missing-exit card while the watch's missing list is not empty.
#include "widgets/element.h"

namespace quelvo {

// The card the slot shows now (nothing when none is due); reads the home page above it.
Widget SplitExitHomeCard();
// Installs SplitExitHomeCard as the home view's card.
void installSplitExitHomeCard();

}  // namespace quelvo

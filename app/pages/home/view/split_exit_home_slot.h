#pragma once
// The split exit cards in the home screen's card slot: the down-exit card while a signed-in
// account has down exits it did not dismiss, the missing-exit card while the watch's missing list
// is not empty, and the down-exit strip under the busy, fixer and suspended cards.
#include "pages/home/view/home_view_seams.h"
#include "widgets/element.h"

namespace quelvo {

// Each nothing when it does not apply now.
Widget SplitExitHomeCard(const HomeCardArgs& args);
Widget SplitMissingHomeCard(const HomeCardArgs& args);
Widget SplitExitHomeStrip(const HomeCardArgs& args);
// Installs the cards and the strip in home's card slot, and the split rows' notices.
void installSplitExitHomeCard();

}  // namespace quelvo

#pragma once
// Home's card slot as drawn: each card's seam says whether its card applies now, chooseHomeCard
// picks the one shown, and the split-exit strip follows the cards that take it.
#include "pages/home/view/home_card_slot.h"
#include "pages/home/view/home_view_seams.h"
#include "widgets/key.h"

namespace quelvo {

// The facts of the slot for this home now.
HomeCardFacts homeCardFacts(const HomeCardArgs& args);
bool homeCardShown(const HomeCardArgs& args);
// The chosen card (the pair entry card under pairEntryKey), the strip under it when due, or
// nothing.
Widget homeCardSlot(const HomeCardArgs& args, const GlobalKey* pairEntryKey);

}  // namespace quelvo

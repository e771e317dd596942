#pragma once
// Home's card slot as drawn: each card's seam says whether its card applies now, chooseHomeCard
// picks the one shown, and the split-exit strip follows the cards that take it.
#include "pages/home/view/home_card_slot.h"
#include "pages/home/view/home_view_seams.h"
#include "widgets/key.h"

namespace quelvo {

// The facts of the slot for this home now.
HomeCardFacts homeCardFacts(const HomeCardArgs& args);
// The slot holds a card.
bool homeCardSlotFilled(const HomeCardArgs& args);
// A home card occupies the slot for the layout (the sheet's handle and air, the ring fit): the
// trial's card only where it takes the automatic fixer's room.
bool homeCardShown(const HomeCardArgs& args);
// The chosen card (the pair entry card under pairEntryKey), the strip under it when due, or
// nothing.
Widget homeCardSlot(const HomeCardArgs& args, const GlobalKey* pairEntryKey);

}  // namespace quelvo

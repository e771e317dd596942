#pragma once
#include <string>

#include "foundation/task.h"
#include "pages/home/view/home_view_seams.h"
#include "services/my_api/account_request_scope.h"
#include "widgets/element.h"

namespace quelvo {

// Puts the pair entry's watch and selection migration into start-up, home and the fixer, its
// card into home's card slot, and the entry's own texts into a refused order.
void installPairEntryNeighbours();

// The card of the selected service's exit while signed in and its notice is due, or nothing;
// compact, closable only for the trial's stages and the free entry, its button opening the
// choice page.
Widget PairEntryHomeSlotCard(const HomeCardArgs& args);
void installPairEntryHomeCard();

// Home's way to the entry choice of an exit: its cached options, the page, and a forced refresh
// afterwards while the account is still the one that asked.
Task<void> openPairEntryChoiceFromHome(BuildContext* context, std::string exitId,
                                       AccountRequestScope scope);

}  // namespace quelvo

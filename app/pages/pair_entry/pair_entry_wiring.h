#pragma once
#include <string>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"
#include "widgets/element.h"

namespace quelvo {

// Puts the pair entry's watch and selection migration into start-up, home and the fixer, and
// the entry's own texts into a refused order.
void installPairEntryNeighbours();

// Home's way to the entry choice of an exit: its cached options, the page, and a forced refresh
// afterwards while the account is still the one that asked.
Task<void> openPairEntryChoiceFromHome(BuildContext* context, std::string exitId,
                                       AccountRequestScope scope);

}  // namespace quelvo

#pragma once

namespace quelvo {

// The purchase router with its pages (sign-in, location catalogue) and the notices' checkout
// action.
void installPurchaseEntryNeighbours();

}  // namespace quelvo

#pragma once

namespace quelvo {

class PageRegistry;

// The location catalogue under each route a purchase opens it by.
void installPurchaseEntryPages(PageRegistry& pages);
// The purchase router and the notices' checkout action.
void installPurchaseEntryNeighbours();

}  // namespace quelvo

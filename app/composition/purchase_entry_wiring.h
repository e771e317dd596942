#pragma once

namespace quelvo {

class PageRegistry;

// The location catalogue under each route a purchase opens it by.
void installPurchaseEntryPages(PageRegistry& pages);
// The purchase router and the notices' checkout action.
void installPurchaseEntryNeighbours();
// The purchase page's free tier policy read from the account (its annual code at 12 months).
void installPurchaseFreeUiPolicy();

}  // namespace quelvo

/*
 * Parses a purchase link on arrival and keeps it as the pending one in the start-up seams; text
 * that is no purchase request leaves the pending link untouched.
 */
#include "services/purchase_links.h"

#include "services/purchase_entry.h"

namespace quelvo {

ValueNotifier<std::optional<PendingPurchaseLink>>& PurchaseLinks::pending() {
  return startupSeams().purchaseLinkPending;
}

bool PurchaseLinks::consider(const std::string& link, const std::string& source) {
  auto entry = purchaseEntryFromUri(link);
  if (!entry) return false;
  pending().setValue(
      PendingPurchaseLink{.entry = std::move(*entry), .link = link, .source = source});
  return true;
}

}  // namespace quelvo

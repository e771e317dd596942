#pragma once
// Whether gifts can be bought here and how: the catalogue, the checkout route, and where the route
// is an app store the store offers that carry gifts. This desktop always pays through the gateway,
// so every store offer map is empty.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "features/gift/gift_models.h"
#include "foundation/task.h"
#include "services/checkout/checkout_route.h"
#include "services/my_purch/store_offer.h"

namespace quelvo {

enum class GiftPurchaseAvailability { available, disabled, catalogUnavailable, channelRestricted };

using GiftStoreOffers = std::map<int64_t, StoreOfferRef>;

struct GiftPurchaseCheck {
  bool allowed = false;
  GiftStoreOffers appleOffers;
  GiftStoreOffers appleSubscriptionOffers;
  GiftStoreOffers googleOffers;
  GiftStoreOffers googleSubscriptionOffers;
  GiftPurchaseAvailability availability = GiftPurchaseAvailability::catalogUnavailable;
  std::optional<GiftCatalog> catalog;
  CheckoutDecision checkout;
  std::string checkoutCountry;
};

class GiftPurchaseAccess {
 public:
  // Never raises.
  static Task<GiftPurchaseCheck> check();
  static Task<bool> allowed();

  // The store this build sells through; `other` on this desktop.
  static StorePlatform storePlatform() { return StorePlatform::other; }
  // Offers whose term the catalogue lists, under the catalogue's product id of that term.
  static GiftStoreOffers _sellable(const GiftStoreOffers& offers, const GiftCatalog& catalog,
                                   const std::map<int64_t, std::string>& products);
  // First match: no catalogue, switched off, store offers, the gateway's terms and methods.
  static GiftPurchaseAvailability _availability(const std::optional<GiftCatalog>& catalog,
                                                bool storeOffers, CheckoutRoute route);
};

}  // namespace quelvo

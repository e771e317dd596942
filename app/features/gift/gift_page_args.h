#pragma once
// What the gift pages open each other with, by route (the page registry holds the pages).
#include <optional>
#include <string>

#include "features/gift/gift_access.h"
#include "features/gift/gift_models.h"
#include "utils/app_routes.h"

namespace quelvo {

struct GiftReadyArgs {
  Gift gift;
  bool justPaid = false;
};

// The purchase page: a new gift from the catalogue, or an unpaid gift to pay again ("resume").
struct GiftPurchaseArgs {
  GiftCatalog catalog;
  std::string source;  // "gifts_page", "resume"
  GiftStoreOffers appleOffers;
  GiftStoreOffers googleOffers;
  GiftStoreOffers appleSubscriptionOffers;
  GiftStoreOffers googleSubscriptionOffers;
  bool appleSubscriptionTaken = false;
  CheckoutDecision checkout;
  std::string checkoutCountry;
  std::optional<Gift> resumeGift;
};

struct GiftRedeemArgs {
  std::string code;
};

}  // namespace quelvo

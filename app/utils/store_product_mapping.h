#pragma once
// Store product ids: the application id followed by a suffix of one of the families below. Pure
// functions that map between an id, its term in months, its quantity and its kind, so every page
// that prices or records a store product shares one vocabulary.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/result.h"
#include "models/order_records.h"
#include "models/pricing_model.h"
#include "models/shared_store_quote.h"
#include "utils/store_platform.h"

namespace quelvo {

// "month", "3months", "6months", "12months": 3, 6 and 12 keep their token, any other count is
// "month".
std::string storeTermToken(int months);

// The whole id is a shared product of quantity 1..20 (one-time, subscription, trial, tiers).
bool isSharedStoreProductId(std::string_view productId);
// A shared one-time id of quantity 1.
bool isSharedVpnStoreProductId(std::string_view productId);
bool isStoreSubscriptionTierId(std::string_view productId);
bool isStoreTrialProductId(std::string_view productId);

// ".subscription." + term, or ".subscription.qty" + min(quantity, 20) + "." + term above 1.
std::string storeProductIdForQuantity(int months, int quantity);
// Other stores have no one-time quantity tiers: only Google Play gets ".purchase.qtyN.".
std::string storeOneTimeProductId(int months, bool googlePlay = false, int quantity = 1);

// The shared builders fail, naming the argument ("months" or "quantity"), with the message and
// the rejected value.
Result<std::string> sharedVpnStoreProductId(int months);
Result<std::string> sharedSubscriptionProductId(int months, int quantity = 1);
Result<std::string> sharedTrialProductId(int months);
Result<std::string> sharedOneTimeProductId(int months, bool googlePlay, int quantity);
Result<std::string> _sharedTerm(int months);
Result<int> _sharedQuantity(int quantity);

// The term in months of any store product id, 0 when none can be read.
int storeProductDurationMonths(std::string_view productId);
// The quantity a subscription tier or a shared tier id encodes (2..20), else 1.
int storeProductQuantity(std::string_view productId);

// The plain decimal text of a store's raw price: the first of 0..3 decimals that reads back within
// a billionth (relative), else the shortest text that reads back exactly ("NaN", "Infinity").
std::string storePriceDecimalText(double price);
// The price text (or the raw price's text without one) when it is digits with an optional
// decimal point, else empty.
std::string sharedStorePriceText(const std::optional<std::string>& priceText, double rawPrice);

// Whether a store offer may be sold under the backend's quote: platform "apple" or
// "google_play", the offer's price text (or its raw price), the storefront territory and the
// trial flag; money compared exactly in minor units.
struct SharedNativePlan {
  Pricing pricing;
  std::string currencyCode;
  std::optional<std::string> offerId;
  std::string platform;
  std::string productId;
  int quantity = 1;
  double rawPrice = 0;
  std::optional<std::string> priceText;
  const SharedStoreQuote* quote = nullptr;
  std::optional<std::string> territory;
  bool trial = false;
};
bool sharedVpnNativePlanMatches(const SharedNativePlan& plan);
bool sharedVpnNativePlanMatches(const SharedNativePlan& plan,
                                std::chrono::system_clock::time_point now);

// The order created for a shared store purchase still carries the quote the user saw, and a UUID
// store account token.
bool sharedNativeReservationMatches(const OrderResponse& order, const SharedStoreQuote& displayed);

}  // namespace quelvo

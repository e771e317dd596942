// The matching rules of store_product_mapping: a store offer against the backend's shared store
// quote, and a created order against the quote that was shown.
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "localization/text_case.h"
#include "utils/ascii_shape.h"
#include "utils/pricing_duration.h"
#include "utils/store_product_mapping.h"

namespace quelvo {

namespace {

bool sharedMatchContains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

bool sharedVpnNativePlanMatches(const SharedNativePlan& plan) {
  return sharedVpnNativePlanMatches(plan, std::chrono::system_clock::now());
}

bool sharedVpnNativePlanMatches(const SharedNativePlan& p,
                                std::chrono::system_clock::time_point now) {
  const int months = pricingDurationMonths(p.pricing);
  const bool apple = p.platform == "apple";
  const bool play = p.platform == "google_play";
  // Buying several units at once is accepted only for Apple, up to 10, and only with the one-time
  // id of quantity 1.
  if (p.quantity > 1 && (!apple || p.quantity > 10 || !isSharedVpnStoreProductId(p.productId)))
    return false;
  const std::string priceText = p.priceText ? *p.priceText : storePriceDecimalText(p.rawPrice);
  const SharedStoreQuote* q = p.quote;
  // The quote may still be null here, so its minor digits are read only when it is present; the
  // null check follows below.
  const auto storeMinor =
      sharedStoreMinorUnits(priceText, q ? q->currencyMinorDigits : std::nullopt);
  const std::string territory = p.territory.value_or("");
  // Apple territories are tested with length 3 ("USA") and Google Play ones with 2 ("US"). Any
  // other platform fails both sides, so past this point "not apple" means Google Play, which the
  // price policy test relies on.
  if (!(apple && isUpperLetters(territory, 3)) && !(play && isUpperLetters(territory, 2)))
    return false;
  if (!q || !q->available || !q->unexpired(now) || q->quoteId.empty()) return false;
  if (q->provider != p.platform || q->territory != territory || q->pricingId != p.pricing.pricingId)
    return false;
  if (q->pricePolicy != (apple ? "store_floor" : "exact_third")) return false;
  if (months != 1 && months != 3 && months != 6 && months != 12) return false;
  if (!isSharedStoreProductId(p.productId) || storeProductDurationMonths(p.productId) != months)
    return false;
  if (apple && sharedMatchContains(p.productId, ".shared.p.q")) return false;
  // The quote holds the total: a quantity-1 id bought 3 times needs 3 * 1 = 3, a ".shared.sub.q5."
  // id bought once needs 1 * 5 = 5. The cast makes the product 64-bit.
  if (q->quantity != int64_t(p.quantity) * storeProductQuantity(p.productId)) return false;
  const bool subscription = sharedMatchContains(p.productId, ".shared.sub.");
  if (q->purchaseKind != (subscription ? "subscription" : "one_time") || q->trial != p.trial)
    return false;
  if (q->offerId != p.offerId.value_or("")) return false;
  // The rule runs one way: a trial id needs Apple and the trial flag, but the flag may also come
  // with an ordinary subscription id.
  if (isStoreTrialProductId(p.productId) && !(apple && p.trial)) return false;
  if (p.trial && (q->quantity != 1 || q->purchaseKind != "subscription")) return false;
  if (q->productId != p.productId) return false;
  const std::string currency = upperAscii(p.currencyCode);
  if (upperAscii(q->currency) != currency || upperAscii(q->basisCurrency) != currency) return false;
  // With a price text the raw price need only be finite. Without one it must be positive, because
  // the text compared below was made from it.
  if (!std::isfinite(p.rawPrice) || (!p.priceText && !(p.rawPrice > 0))) return false;
  if (!q->amountMinor || *q->amountMinor <= 0) return false;
  const std::string amount = std::to_string(*q->amountMinor);
  const auto quoted = sharedStoreMinorUnits(q->price, q->currencyMinorDigits);
  if (!quoted || *quoted != amount || !storeMinor) return false;
  // Both the quote's own price and the store's unit price times the units must equal amountMinor.
  // With two minor digits, "4.99" is "499", and 3 units need an amount of 1497.
  return sharedStoreDigitsTimes(*storeMinor, p.quantity) == amount;
}

bool sharedNativeReservationMatches(const OrderResponse& order, const SharedStoreQuote& displayed) {
  // A missing quote or a JSON null is a mismatch, so fromJson is reached only with an object.
  if (!order.storeQuote || !order.storeQuote->is_object()) return false;
  const SharedStoreQuote quote = SharedStoreQuote::fromJson(RecordJson(*order.storeQuote));
  if (!quote.available || quote.quoteId != displayed.quoteId) return false;
  if (!quote.sameDisplayedOffer(displayed)) return false;
  return order.storeAccountToken && isUuidText(*order.storeAccountToken);
}

}  // namespace quelvo

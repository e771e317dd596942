#pragma once
// The gift purchase form's decisions that need no page: the term chosen at opening, the methods
// offered and their order, the best-value badge, the delivery address test, the promo cart key
// and when a quote still counts.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "features/gift/gift_models.h"
#include "models/promo_quote.h"
#include "services/checkout/web_methods.h"

namespace quelvo {

// 3 when a 3-month term is offered, else the first term's months, else 1.
int64_t giftInitialTerm(const std::vector<GiftTerm>& terms);

// The gateway table's methods that the catalogue lists, without Apple Pay, in the gift
// checkout's order for the country and the interface language (no Google Pay).
WebMethods giftPurchaseMethods(const std::vector<std::string>& catalogMethods,
                               std::string_view country, std::string_view lang);

// The months of every term whose per-month price is the lowest; none for fewer than two terms.
std::set<int64_t> giftBestValueTerms(const std::vector<GiftTerm>& terms);

// One "@" with text before it, no blank anywhere, and a dot after the "@" with text on both
// sides (the address is tested trimmed).
bool giftEmailValid(std::string_view address);

// "gift:<months>:<method>:<once|subscription>".
std::string giftPromoCartKey(int64_t termMonths, const std::string& method, bool bySubscription);

// The quote when it was made for this code (trimmed, upper case) and this cart and has not
// expired; else none.
std::optional<PromoQuote> giftValidPromo(const std::optional<PromoQuote>& quote,
                                         const std::string& promoText, const std::string& cartKey);

}  // namespace quelvo

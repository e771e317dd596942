#pragma once
// The rows of a promo breakdown in the checkout bar: the price before, the discount, what is due.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/promo_quote.h"

namespace quelvo {

enum class CheckoutTotalKind { before, discount, due };

// "before", "discount", "due" (the rows' key suffixes).
std::string_view checkoutTotalKindName(CheckoutTotalKind kind);

struct CheckoutTotalRow {
  std::string label;
  std::string value;  // formatted, with its currency
  CheckoutTotalKind kind = CheckoutTotalKind::due;
  bool operator==(const CheckoutTotalRow&) const = default;
};

// None without a quote, for no discount or a gift, or when the checkout runs in another currency
// than the quote's.
std::optional<std::vector<CheckoutTotalRow>> promoBreakdownRows(
    const std::optional<PromoQuote>& quote);

// What the quote's checkout charges today, with its currency ("4.50 USD").
std::string promoChargeText(const PromoQuote& quote);

}  // namespace quelvo

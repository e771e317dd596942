/*
 * Turns a free account's upsell into button labels and turns dollar prices into local currency
 * hints. Sums pass through upsellForRoute first, which strips them where the gateway may not sell,
 * and the label functions then fall back to wording without a price when a sum is missing. The
 * currency functions are pure: they refuse bad numbers with none and otherwise join an amount, a
 * no-break space and a sign.
 */
#include "services/free_vpn/free_personal_offer.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "foundation/saturating.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "services/checkout/gateway_checkout_access.h"

namespace quelvo {

namespace {

constexpr std::string_view kFreeOfferNarrowSpace = "\u202F";
constexpr std::string_view kFreeOfferNoBreakSpace = "\u00A0";

struct FreeOfferSymbol {
  const char* code;
  const char* symbol;
};

// Looked up by upper-case code. A currency missing here is shown by its code, so adding a row
// changes only the sign, not the rounding.
constexpr std::array kFreeOfferSymbols = {
    FreeOfferSymbol{"RUB", "₽"},  FreeOfferSymbol{"TRY", "₺"},  FreeOfferSymbol{"KZT", "₸"},
    FreeOfferSymbol{"UAH", "₴"},  FreeOfferSymbol{"EUR", "€"},  FreeOfferSymbol{"GBP", "£"},
    FreeOfferSymbol{"PLN", "zł"}, FreeOfferSymbol{"CZK", "Kč"}, FreeOfferSymbol{"ILS", "₪"},
    FreeOfferSymbol{"GEL", "₾"},  FreeOfferSymbol{"AZN", "₼"},  FreeOfferSymbol{"INR", "₹"},
    FreeOfferSymbol{"BRL", "R$"}, FreeOfferSymbol{"JPY", "¥"},  FreeOfferSymbol{"CNY", "¥"},
    FreeOfferSymbol{"KRW", "₩"},  FreeOfferSymbol{"VND", "₫"},  FreeOfferSymbol{"THB", "฿"},
    FreeOfferSymbol{"PHP", "₱"},  FreeOfferSymbol{"NGN", "₦"},  FreeOfferSymbol{"CRC", "₡"},
    FreeOfferSymbol{"PYG", "₲"},
};

// Currencies that never show decimals, however small the amount. The list is independent of the
// symbols: COP, for instance, is here without a sign of its own.
constexpr std::array kFreeOfferWholeUnits = {
    "RUB", "TRY", "KZT", "UAH", "JPY", "KRW", "VND", "CLP", "PYG", "IDR", "UZS", "HUF",
    "IQD", "PKR", "INR", "NGN", "COP", "ARS", "CRC", "MMK", "MNT", "TZS", "XAF", "XOF",
};

bool freeOfferPositive(double x) { return std::isfinite(x) && x > 0; }

// Whole units, halves away from zero, grouped by threes; none for an amount past 64 bits.
std::optional<std::string> freeOfferGrouped(double amount) {
  const std::optional<int64_t> whole = roundedInt64(amount);
  if (!whole) return std::nullopt;
  const std::string digits = std::to_string(*whole);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts from the right: for "11100" the remainder is 3 at index 2, giving "11", a narrow
    // space, then "100". The caller passes positive amounts, so no minus sign disturbs the count.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += kFreeOfferNarrowSpace;
    out += digits[i];
  }
  return out;
}

// Lets upsellForRoute, which is not a coroutine itself, return an unchanged upsell as a task.
Task<FreeUpsellPtr> freeOfferSameUpsell(FreeUpsellPtr upsell) { co_return upsell; }

}  // namespace

Task<FreeUpsellPtr> upsellForRoute(FreeUpsellPtr upsell) {
  if (!upsell || !upsell->hasSums()) return freeOfferSameUpsell(std::move(upsell));
  // The lambda captures nothing and takes the pointer as a parameter, so the coroutine frame owns
  // it after the lambda object is gone. A capture would dangle here.
  return [](FreeUpsellPtr u) -> Task<FreeUpsellPtr> {
    bool allowed = false;
    try {
      const auto asking = GatewayCheckoutAccess::allowed();
      allowed = co_await asking;
    } catch (const std::exception&) {
      allowed = false;
    }
    if (allowed) co_return u;
    co_return std::make_shared<const FreeUpsell>(u->withoutSums());
  }(std::move(upsell));
}

PersonalOffer personalOfferFor(const FreeUpsell* upsell, bool trialAllowed) {
  // The trial wins over the price, and a null upsell falls through to the text without a price.
  if (upsell && upsell->trialAvailable && trialAllowed)
    return {tr("free_period_cta_personal_trial"), true};
  const auto price = upsell ? upsell->personalMonthSum() : std::nullopt;
  if (price) return {tr("free_period_cta_personal_price", {{"price", *price}}), false};
  return {tr("free_period_cta_personal"), false};
}

std::string sharedOfferLabel(const FreeUpsell* upsell) {
  const auto price = upsell ? upsell->sharedYearSum() : std::nullopt;
  if (price) return tr("free_period_cta_shared_year", {{"price", *price}});
  return tr("free_period_cta_shared");
}

std::optional<std::string> rubFromUsd(double usd, double rate) {
  if (!freeOfferPositive(usd) || !freeOfferPositive(rate)) return std::nullopt;
  const std::optional<std::string> grouped = freeOfferGrouped(usd * rate);
  if (!grouped) return std::nullopt;
  return *grouped + std::string(kFreeOfferNoBreakSpace) + "₽";
}

std::optional<std::string> localCurrencyFromUsd(const std::string& input, double usd, double rate) {
  std::string code;
  const auto first = input.find_first_not_of(" \t\r\n");
  if (first != std::string::npos)
    code = input.substr(first, input.find_last_not_of(" \t\r\n") - first + 1);
  code = upperAscii(code);
  // A dollar price needs no hint in dollars, and blank input has no currency to show.
  if (code.empty() || code == "USD") return std::nullopt;
  if (code == "RUB") return rubFromUsd(usd, rate);
  if (!freeOfferPositive(usd) || !freeOfferPositive(rate)) return std::nullopt;
  std::string symbol = code;
  for (const auto& s : kFreeOfferSymbols)
    if (code == s.code) symbol = s.symbol;
  bool whole = false;
  for (const char* w : kFreeOfferWholeUnits)
    if (code == w) whole = true;
  const double amount = usd * rate;
  const std::string tail = std::string(kFreeOfferNoBreakSpace) + symbol;
  // Decimals appear only for small sums in currencies near the dollar: 2.5 USD at 0.9 EUR gives
  // 225 cents and "2.25", while 1 USD at 7.2 shows 7 because the rate is not below 5.
  if (amount < 10 && rate < 5 && !whole) {
    const long long cents = *minorUnits(amount);  // below 10: it fits
    // A round sum drops its ".00", so 300 cents read as "3".
    if (cents % 100 == 0) return std::to_string(cents / 100) + tail;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", cents / 100, cents % 100);
    return text + tail;
  }
  const std::optional<std::string> grouped = freeOfferGrouped(amount);
  if (!grouped) return std::nullopt;
  return *grouped + tail;
}

}  // namespace quelvo

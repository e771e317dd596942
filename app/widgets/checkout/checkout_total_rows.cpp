/*
 * Turns a promo quote's minor-unit amounts into display text, either as three labelled rows or as
 * a single charge.
 */
#include "widgets/checkout/checkout_total_rows.h"

#include <fmt/format.h>

#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/wire_name_table.h"

namespace quelvo {
namespace {

// Trims and raises ASCII letters only, independent of the locale, so " usd" and "USD" compare
// equal.
std::string totalRowsUpper(std::string_view text) {
  std::string out = trimText(text);
  for (auto& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Minor units are hundredths here: 450 with "USD" gives "4.50 USD".
std::string minorAmount(int64_t minor, const std::string& currency) {
  return fmt::format("{:.2f} {}", static_cast<double>(minor) / 100, currency);
}

}  // namespace

std::string_view checkoutTotalKindName(CheckoutTotalKind kind) {
  // The names must stay in the order of the enum's members.
  static constexpr MemberNames<3> kNames{"before", "discount", "due"};
  return memberName(kNames, kind, "due");
}

std::optional<std::vector<CheckoutTotalRow>> promoBreakdownRows(
    const std::optional<PromoQuote>& quote) {
  if (!quote || quote->discountMinor <= 0 || quote->gift) return std::nullopt;
  // All rows are written in the quote's currency, so a differing checkout currency rules the
  // breakdown out; an unset one counts as the same.
  if (quote->checkoutCurrency &&
      totalRowsUpper(*quote->checkoutCurrency) != totalRowsUpper(quote->currency))
    return std::nullopt;
  const int64_t due = quote->checkoutTotalMinor.value_or(quote->totalMinor);
  return std::vector<CheckoutTotalRow>{
      {tr("checkout_total_before"), minorAmount(quote->originalMinor, quote->currency),
       CheckoutTotalKind::before},
      {tr("checkout_total_promo", {{"code", quote->code}}),
       "\u2212" + minorAmount(quote->discountMinor, quote->currency), CheckoutTotalKind::discount},
      {tr("checkout_total_due"), minorAmount(due, quote->currency), CheckoutTotalKind::due},
  };
}

std::string promoChargeText(const PromoQuote& quote) {
  // Unlike the breakdown, this also serves a checkout in another currency, pairing its total with
  // its currency.
  return minorAmount(quote.checkoutTotalMinor.value_or(quote.totalMinor),
                     quote.checkoutCurrency.value_or(quote.currency));
}

}  // namespace quelvo

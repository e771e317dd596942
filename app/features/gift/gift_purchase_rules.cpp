/*
 * Pure decisions for the purchase form: each function works only on its arguments, apart from the
 * clock behind a quote's expiry. The promo functions belong together, as giftValidPromo compares a
 * quote's stored cart key with one built by giftPromoCartKey.
 */
#include "features/gift/gift_purchase_rules.h"

#include <algorithm>

#include "features/gift/gift_models.h"

namespace quelvo {
namespace {

// The blanks of "\s": ASCII white space and the Unicode spaces, read from UTF-8. Answers the
// length of the blank at i, or 0.
size_t giftPurchaseBlankAt(std::string_view s, size_t i) {
  // Reading past the end gives 0, which matches no pattern below, so a sequence cut off at the end
  // is simply not a blank.
  const auto b = [&](size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && b(i + 1) == 0xA0) return 2;                      // U+00A0
  if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(i + 1) == 0x80) {
    // The third byte covers U+2000 to U+200A, then U+2028, U+2029 and U+202F.
    const unsigned t = b(i + 2);
    if ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) return 3;
  }
  if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;  // U+3000
  if (c == 0xEF && b(i + 1) == 0xBB && b(i + 2) == 0xBF) return 3;  // U+FEFF
  return 0;
}

}  // namespace

int64_t giftInitialTerm(const std::vector<GiftTerm>& terms) {
  for (const auto& t : terms) {
    if (t.termMonths == 3) return 3;
  }
  return terms.empty() ? 1 : terms.front().termMonths;
}

WebMethods giftPurchaseMethods(const std::vector<std::string>& catalogMethods,
                               std::string_view country, std::string_view lang) {
  WebMethods listed;
  // Walking the table, not the catalogue, drops unknown ids and repeated entries and keeps each id
  // paired with its label.
  for (const auto& method : gatewayMethodTable()) {
    if (std::find(catalogMethods.begin(), catalogMethods.end(), method.first) !=
        catalogMethods.end())
      listed.push_back(method);
  }
  return orderCheckoutWebMethods(availableWebMethods(listed), country, false, lang);
}

std::set<int64_t> giftBestValueTerms(const std::vector<GiftTerm>& terms) {
  std::set<int64_t> out;
  if (terms.size() < 2) return out;
  double lowest = terms.front().perMonth;
  for (const auto& t : terms) lowest = std::min(lowest, t.perMonth);
  for (const auto& t : terms) {
    // Exact comparison of doubles works here because lowest is a copy of one of these values.
    // Terms that tie all get the badge.
    if (t.perMonth == lowest) out.insert(t.termMonths);
  }
  return out;
}

bool giftEmailValid(std::string_view address) {
  size_t at = std::string_view::npos;
  // Stepping byte by byte is sound in UTF-8, since no byte of a longer character equals "@".
  for (size_t i = 0; i < address.size();) {
    if (giftPurchaseBlankAt(address, i) > 0) return false;
    if (address[i] == '@') {
      if (at != std::string_view::npos) return false;
      at = i;
    }
    ++i;
  }
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view domain = address.substr(at + 1);
  // A dot with at least one character before it and after it.
  for (size_t i = 1; i + 1 < domain.size(); ++i) {
    if (domain[i] == '.') return true;
  }
  return false;
}

// Three months by "card", paid once, gives "gift:3:card:once".
std::string giftPromoCartKey(int64_t termMonths, const std::string& method, bool bySubscription) {
  return "gift:" + std::to_string(termMonths) + ":" + method + ":" +
         (bySubscription ? "subscription" : "once");
}

std::optional<PromoQuote> giftValidPromo(const std::optional<PromoQuote>& quote,
                                         const std::string& promoText, const std::string& cartKey) {
  if (!quote) return std::nullopt;
  if (quote->code != giftPromoCode(promoText)) return std::nullopt;
  // Expiry is tested on each call, so a quote accepted in one build may be refused in the next.
  if (quote->cartKey != cartKey || quote->expired()) return std::nullopt;
  return quote;
}

}  // namespace quelvo

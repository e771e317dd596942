/*
 * Decides which price text and which payment route a price sentence may use, and fills the
 * sentence's placeholders. The route checks build on each other: the store route is ruled out
 * first, then the country picks the Russian gateway, and Apple Pay comes last. Lines are compared
 * and hashed by key, built-in text and arguments, never by the filled text.
 */
#include "features/nopay/store/nopay_price.h"

#include <algorithm>
#include <functional>

#include "localization/ascii_trim.h"
#include "localization/text_case.h"

namespace quelvo {

namespace {

std::string nopayPriceTrimmed(std::string_view text) { return trimAscii(text, kLineBlanks); }

// Trimmed and upper-cased, so " ru" matches "RU" and a blank code counts as unknown.
std::string nopayPriceCountry(std::string_view code) { return upperAscii(nopayPriceTrimmed(code)); }

std::optional<std::string> nopayPriceOf(const NopayPriceInputs& in,
                                        const std::optional<std::string>& storeText,
                                        const std::string& amount) {
  // On the store route a missing store text gives no price; the hint's amount is not used in its
  // place. Otherwise "299" and "RUB" give "299 RUB".
  if (in.isStore()) return NopayPriceInputs::_blankToNull(storeText);
  if (amount.empty()) return std::nullopt;
  return amount + " " + in.hint.currency;
}

}  // namespace

std::optional<std::string> NopayPriceInputs::_blankToNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = nopayPriceTrimmed(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string> NopayPriceInputs::onePrice() const {
  return nopayPriceOf(*this, storeOne, hint.one);
}

std::optional<std::string> NopayPriceInputs::pairPrice() const {
  return nopayPriceOf(*this, storePair, hint.pair);
}

bool NopayPriceInputs::trialAvailable() const {
  return isStore() ? storeTrialAvailable : hint.trialAvailable;
}

bool NopayPriceInputs::showRubleNote() const {
  if (hint.route != NopayPriceRoute::gateway || !hint.trialAvailable) return false;
  const std::string country = nopayPriceCountry(countryCode);
  return country.empty() || country == "RU";
}

bool NopayPriceInputs::isRuGateway() const {
  if (isStore()) return false;
  const std::string country = nopayPriceCountry(countryCode);
  // A known country decides alone. An unknown one counts as Russian only when the gateway hint
  // offers a trial.
  if (!country.empty()) return country == "RU";
  return showRubleNote();
}

bool NopayPriceInputs::isApplePayGateway() const {
  // The Russian gateway goes first, so both are never true together, even with Apple Pay
  // available.
  return !isStore() && !isRuGateway() && applePayAvailable;
}

std::string NopayPriceLine::textRu() const {
  // One pass, so a value that itself holds "{x}" is shown as given.
  std::string out;
  size_t from = 0;
  while (from < ru.size()) {
    const size_t open = ru.find('{', from);
    // An unclosed brace ends the loop too, and the rest is then copied as it stands.
    if (open == std::string::npos) break;
    const size_t close = ru.find('}', open + 1);
    if (close == std::string::npos) break;
    out.append(ru, from, open - from);
    const std::string_view name(ru.data() + open + 1, close - open - 1);
    const auto it =
        std::find_if(args.begin(), args.end(), [&](const auto& arg) { return arg.first == name; });
    if (it != args.end()) {
      out += it->second;
    } else {
      // An unknown name keeps its braces: "{a} {b}" with only a=1 gives "1 {b}".
      out.append(ru, open, close - open + 1);
    }
    from = close + 1;
  }
  out.append(ru, from, std::string::npos);
  return out;
}

bool NopayPriceLine::operator==(const NopayPriceLine& other) const {
  if (key != other.key || ru != other.ru) return false;
  // Copies are sorted because the lines are const and keep their own argument order.
  TrNamedArgs a = args;
  TrNamedArgs b = other.args;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

std::string NopayPriceLine::toString() const {
  return "NopayPriceLine(" + key + ": " + textRu() + ")";
}

size_t NopayPriceLineHash::operator()(const NopayPriceLine& line) const {
  const size_t h = std::hash<std::string>()(line.key) * 31 + std::hash<std::string>()(line.ru);
  // Only the argument count goes in, so reordered arguments, which compare equal, hash equal.
  // Lines differing just in values collide and are told apart by ==.
  return h * 31 + line.args.size();
}

}  // namespace quelvo

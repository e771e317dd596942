/*
 * Writes an amount in the shape of an existing price text. The text is decoded into code points
 * with byte offsets, the first number in it is located, and what surrounds that number becomes the
 * prefix and suffix of a template that prints other amounts. With no text, or one that yields no
 * template, a fixed style chosen by currency code takes over. Both routes round to a string first
 * and insert separators afterwards, and both print an amount that is not finite as zero.
 */
#include "models/store_price_format.h"

#include <fmt/format.h>
#include <unicode/ucurr.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "localization/text_case.h"

namespace quelvo {
namespace {

// One code point of a UTF-8 text with its byte range.
struct StorePriceChar {
  char32_t cp = 0;
  size_t begin = 0;
  size_t end = 0;
};

// An unexpected lead byte, or a sequence cut short by the end of the text, becomes a one-byte
// character. The byte ranges therefore cover the text without gaps, and the loop moves on by at
// least one byte each time.
std::vector<StorePriceChar> storePriceChars(std::string_view text) {
  std::vector<StorePriceChar> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80           ? 1
                 : (b >> 5) == 0x6  ? 2
                 : (b >> 4) == 0xE  ? 3
                 : (b >> 3) == 0x1E ? 4
                                    : 1;
    if (i + len > text.size()) len = 1;
    // The mask drops the length marker of the lead byte: for three bytes 0x7F >> 3 is 0x0F, so E2
    // 82 BD gives 0x2, then 0x82, then 0x20BD.
    char32_t cp = len == 1 ? b : (b & (0x7F >> len));
    for (size_t k = 1; k < len; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back({cp, i, i + len});
    i += len;
  }
  return out;
}

bool storePriceDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool storePriceWhite(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x00A0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// The characters a number of a store text may hold between its first and last digit.
bool storePriceNumberChar(char32_t c) {
  return storePriceDigit(c) || c == '.' || c == ',' || c == '\'' || c == 0x2019 ||
         storePriceWhite(c);
}

// Integer digits of a non-negative rounded amount, grouped in threes by `separator`.
std::string groupedDigits(const std::string& digits, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes in when the digits still to come are a multiple of three: for 1234567 that
    // is at i = 1 and i = 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return out;
}

// The amount with exactly `decimals` digits, split into its integer and fraction digits.
std::pair<std::string, std::string> fixedParts(double amount, int decimals) {
  // The sign is dropped here, and callers restore it from the original amount. With zero decimals
  // there is no point in the text, so the fraction comes back empty.
  const std::string fixed = fmt::format("{:.{}f}", std::fabs(amount), decimals);
  const auto dot = fixed.find('.');
  if (dot == std::string::npos) return {fixed, ""};
  return {fixed.substr(0, dot), fixed.substr(dot + 1)};
}

// Checked after rounding, so that -0.004 at two decimals prints as 0.00 without a minus sign.
bool nonZero(const std::string& whole, const std::string& fraction) {
  return whole.find_first_not_of('0') != std::string::npos ||
         fraction.find_first_not_of('0') != std::string::npos;
}

// English currency style: sign, symbol, grouped digits with "," and "." for decimals.
std::string englishCurrency(std::string_view symbol, double amount, int decimals) {
  const auto [whole, fraction] = fixedParts(amount, decimals);
  std::string out = amount < 0 && nonZero(whole, fraction) ? "-" : "";
  out += symbol;
  out += groupedDigits(whole, ",");
  if (!fraction.empty()) out += "." + fraction;
  return out;
}

}  // namespace

int isoDigits(std::string_view currency) {
  const std::string code = upperAscii(currency);
  if (code.size() != 3) return 2;
  // ICU takes a null-terminated code of UTF-16 units, hence the fourth element that stays zero.
  UChar uc[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    const char c = code[i];
    if (c < 'A' || c > 'Z') return 2;
    uc[i] = static_cast<UChar>(c);
  }
  UErrorCode status = U_ZERO_ERROR;
  const int32_t digits = ucurr_getDefaultFractionDigits(uc, &status);
  if (U_FAILURE(status) || digits < 0) return 2;
  return digits;
}

std::string formatPerMonthFallback(std::string_view currency, double amount) {
  const std::string code = upperAscii(currency);
  if (!std::isfinite(amount)) amount = 0;
  if (code == "RUB") {
    const double whole = std::round(amount);  // halves away from zero
    const std::string digits = fmt::format("{:.0f}", std::fabs(whole));
    // An amount of -0.4 rounds to negative zero, which is not below zero, so no minus is printed.
    return (whole < 0 ? "-" : "") + groupedDigits(digits, " ") + " \u20BD";
  }
  if (code == "USD") return englishCurrency("$", amount, isoDigits(code));
  if (code == "EUR") return englishCurrency("\u20AC", amount, isoDigits(code));
  if (code == "GBP") return englishCurrency("\u00A3", amount, isoDigits(code));
  if (code == "JPY") return englishCurrency("\u00A5", amount, 0);
  // The zero decimals are fixed here, so these currencies do not depend on what ICU's table says.
  for (const char* whole : {"IDR", "KRW", "VND", "CLP", "HUF", "ISK", "UGX"}) {
    if (code == whole) return englishCurrency(code + " ", amount, 0);
  }
  return englishCurrency(code + " ", amount, isoDigits(code));
}

std::optional<StorePriceTemplate> StorePriceTemplate::parse(std::string_view storeText,
                                                            std::string_view currency) {
  const auto chars = storePriceChars(storeText);
  // The first match of: a digit, then any run of number characters, ending in a digit.
  size_t first = 0;
  while (first < chars.size() && !storePriceDigit(chars[first].cp)) ++first;
  if (first == chars.size()) return std::nullopt;
  size_t last = first;
  // The end moves only on a digit, so characters after the last digit stay in the suffix: in "1
  // 299,00 ₽" the blank before the sign is scanned but not counted as a separator.
  for (size_t i = first + 1; i < chars.size() && storePriceNumberChar(chars[i].cp); ++i) {
    if (storePriceDigit(chars[i].cp)) last = i;
  }
  std::vector<size_t> separators;
  for (size_t i = first; i <= last; ++i) {
    if (!storePriceDigit(chars[i].cp)) separators.push_back(i);
  }
  const auto textOf = [&](size_t i) {
    return std::string(storeText.substr(chars[i].begin, chars[i].end - chars[i].begin));
  };

  StorePriceTemplate t;
  t.prefix = std::string(storeText.substr(0, chars[first].begin));
  t.suffix = std::string(storeText.substr(chars[last].end));
  if (separators.empty()) return t;

  const size_t lastSep = separators.back();
  const char32_t sepChar = chars[lastSep].cp;
  const int after = static_cast<int>(last - lastSep);
  // The last separator decides. "1,234" is a grouped whole number in USD but has three decimals in
  // KWD, whose minor unit has three digits.
  const bool isDecimal = (sepChar == '.' || sepChar == ',') &&
                         (after == 1 || after == 2 || (after == 3 && isoDigits(currency) == 3));
  std::optional<size_t> group;
  if (isDecimal) {
    t.decimals = after;
    t.decimalSeparator = textOf(lastSep);
    // The first separator that is not the decimal one does the grouping: "1.299,00" gives a comma
    // for decimals and a point for groups.
    for (size_t s : separators) {
      if (s != lastSep) {
        group = s;
        break;
      }
    }
  } else {
    group = separators.front();
  }
  if (group) t.groupSeparator = textOf(*group);
  // "1,234,56" would use the comma in both roles, so no template is made and formatLikeStorePrice
  // turns to the fallback.
  if (t.decimals > 0 && t.groupSeparator && *t.groupSeparator == t.decimalSeparator)
    return std::nullopt;
  return t;
}

std::string StorePriceTemplate::format(double amount) const {
  if (!std::isfinite(amount)) amount = 0;
  const auto [whole, fraction] = fixedParts(amount, decimals);
  // A text without a group separator leaves larger amounts ungrouped: modelled on "$9.99", 1234.5
  // becomes "$1234.50".
  std::string number = groupSeparator ? groupedDigits(whole, *groupSeparator) : whole;
  if (decimals > 0) number += decimalSeparator + fraction;
  const bool negative = amount < 0 && nonZero(whole, fraction);
  // The minus stands after the prefix, so -5 modelled on "$9.99" reads "$-5.00", while the
  // fallback writes "-$5.00".
  return prefix + (negative ? "-" : "") + number + suffix;
}

std::string formatLikeStorePrice(std::string_view currency,
                                 const std::optional<std::string>& storeText, double amount) {
  if (storeText) {
    if (const auto t = StorePriceTemplate::parse(*storeText, currency)) return t->format(amount);
  }
  return formatPerMonthFallback(currency, amount);
}

}  // namespace quelvo

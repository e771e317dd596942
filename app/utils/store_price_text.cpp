// The price texts of store_product_mapping: what the backend is sent for a store's raw price.
#include <fmt/core.h>
#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "utils/store_product_mapping.h"

namespace quelvo {

namespace {

// The shortest text that reads back as x, laid out with an exponent below 1e-6 and from 1e21.
std::string storePriceShortestText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  if (x == 0) return "0";
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as x; the scientific
  // form always has an 'e' to split at.
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.erase(0, 1);
  }
  const size_t e = sci.find('e');
  std::string digits = sci.substr(0, e);
  digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
  // For 12.345 the text "1.2345e+01" gives the digits "12345" and exponent 1, the power of ten of
  // the first digit.
  const int exponent = std::atoi(sci.c_str() + e + 1);
  const int n = static_cast<int>(digits.size());
  if (exponent < -6 || exponent >= 21) {
    std::string mantissa = digits.substr(0, 1);
    if (n > 1) mantissa += "." + digits.substr(1);
    return fmt::format("{}{}e{}{}", sign, mantissa, exponent < 0 ? "-" : "+", std::abs(exponent));
  }
  // 0.00123 has digits "123" and exponent -3, so two zeros go in after the point.
  if (exponent < 0) return sign + "0." + std::string(size_t(-exponent - 1), '0') + digits;
  // 1500 has digits "15" and exponent 3, so 3 + 1 - 2 = 2 zeros are appended.
  if (exponent + 1 >= n) return sign + digits + std::string(size_t(exponent + 1 - n), '0');
  return sign + digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
}

// Digits are needed on both sides of a point: "5" and "4.99" pass, while "", "5.", ".5", "-1" and
// "1e+21" fail.
bool storePriceIsPlainDecimal(std::string_view text) {
  size_t i = 0;
  auto digitsFrom = [&text, &i] {
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i > start;
  };
  if (!digitsFrom()) return false;
  if (i == text.size()) return true;
  if (text[i] != '.') return false;
  ++i;
  return digitsFrom() && i == text.size();
}

}  // namespace

std::string storePriceDecimalText(double price) {
  if (std::isfinite(price)) {
    if (price == 0) price = 0;  // no "-0"
    // Relative above 1 and absolute below it: 0.0000025 at a price of 2500, a billionth at 0.5.
    const double tolerance = 0.000000001 * std::max(std::fabs(price), 1.0);
    for (int decimals = 0; decimals <= 3; ++decimals) {
      std::string text = fmt::format("{:.{}f}", price, decimals);
      // 4.99 fails as "5" and "5.0" and returns as "4.99"; a third fails at all four lengths and
      // gets the shortest text. g_ascii_strtod reads a point whatever the C locale is.
      if (std::fabs(g_ascii_strtod(text.c_str(), nullptr) - price) <= tolerance) return text;
    }
  }
  return storePriceShortestText(price);
}

std::string sharedStorePriceText(const std::optional<std::string>& priceText, double rawPrice) {
  std::string text = priceText ? *priceText : storePriceDecimalText(rawPrice);
  // This also empties the texts of negative, infinite and NaN raw prices and those written with an
  // exponent.
  return storePriceIsPlainDecimal(text) ? text : std::string();
}

}  // namespace quelvo

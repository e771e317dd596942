#pragma once
// Prices written the way a store writes them: a store's price text taken apart (prefix, digits
// with their separators, suffix) so that another amount reads the same, with a fixed English
// fallback per currency when there is no usable store text.
#include <optional>
#include <string>
#include <string_view>

namespace quelvo {

// How a store writes a price, so that another amount can be written the same way.
struct StorePriceTemplate {
  std::string prefix;
  std::string suffix;
  int decimals = 0;
  std::string decimalSeparator = ".";
  std::optional<std::string> groupSeparator;

  // None when the text holds no number or uses one separator both ways.
  static std::optional<StorePriceTemplate> parse(std::string_view storeText,
                                                 std::string_view currency);
  std::string format(double amount) const;

  bool operator==(const StorePriceTemplate&) const = default;
};

// The currency's minor digits from the CLDR table (2 for a code it rejects or does not list).
int isoDigits(std::string_view currency);

// A price in a fixed English style: roubles whole with blank grouping and " ₽"; "$", "€", "£"
// and "¥" before the number; other codes as "CODE 1,234.40".
std::string formatPerMonthFallback(std::string_view currency, double amount);

// The amount written like the store's text when it can be taken apart, else the fallback.
std::string formatLikeStorePrice(std::string_view currency,
                                 const std::optional<std::string>& storeText, double amount);

}  // namespace quelvo

#pragma once
// The backend's approved store price of a shared VPN purchase: the store, storefront, product and
// price it was issued for, read leniently and written back with its 21 keys in order. Money is
// compared exactly in minor units (`sharedStoreMinorUnits`), never as real numbers.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "models/record_json.h"

namespace quelvo {

using QuoteTime = std::chrono::sys_time<std::chrono::microseconds>;

struct SharedStoreQuote {
  std::string provider;  // "apple" or "google_play"
  std::string territory;
  std::string pricingId;
  std::string productId;
  std::string price;
  std::string currency;
  std::string quoteId;
  bool available = false;
  std::string expectedEnvironment;
  std::string purchaseKind = "one_time";  // or "subscription"
  int64_t quantity = 1;
  bool trial = false;
  std::string offerId;
  std::string promoCode;
  int64_t promoPercent = 0;
  std::string pricePolicy;  // "store_floor" (Apple) or "exact_third" (Google Play)
  std::string basisPrice;
  std::string basisCurrency;
  std::optional<QuoteTime> expiresAt;  // UTC
  std::optional<int64_t> amountMinor;
  std::optional<int64_t> currencyMinorDigits;

  static SharedStoreQuote fromJson(const RecordJson& object);
  RecordJson toJson() const;

  // The expiry is known and lies after now.
  bool unexpired() const;
  bool unexpired(std::chrono::system_clock::time_point now) const;
  // Both quotes price the same offer (the quote id, availability, price policy, basis and expiry
  // aside).
  bool sameDisplayedOffer(const SharedStoreQuote& other) const;

  bool operator==(const SharedStoreQuote&) const = default;
};

// A price text in minor units as a decimal digit string (exact, of any size), or none: the minor
// digits must be 0..3, the text digits with an optional fraction and exponent, at most 50
// characters, the exponent -30..30, the value above 0 and a whole number of minor units.
std::optional<std::string> sharedStoreMinorUnits(const std::string& price,
                                                 std::optional<int64_t> minorDigits);

// A digit string times a factor above 0.
std::string sharedStoreDigitsTimes(const std::string& digits, int64_t factor);

// The JSON value as text: texts unchanged, integers in decimal, reals in their shortest exact form
// with at least one decimal ("5.0"), booleans as "true"/"false"; empty when absent or null.
std::string quoteValueText(const RecordJson* value);

}  // namespace quelvo

/*
 * Reads a store quote from JSON into typed fields, writes it back, and does exact arithmetic on
 * its price. fromJson passes its text and number fields through quoteValueText, so an integer sent
 * as a number or as a string reads the same, and quoteInteger then parses that text. toJson writes
 * null for an unset optional, which fromJson reads back as unset. The price functions work on
 * strings of decimal digits, so an amount is neither rounded nor held to the width of int64.
 */
#include "models/shared_store_quote.h"

#include <fmt/core.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo {

namespace {

// Accepts only a text that is an integer from end to end: "12" gives 12, while "12.0", "12 " and a
// number beyond int64 give none. from_chars takes no leading plus, so it is skipped first and
// "+12" gives 12.
std::optional<int64_t> quoteInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  const char* begin = text.data();
  if (*begin == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || begin == end) return std::nullopt;
  return value;
}

// Worked out in the quote's own microseconds: a time formatter would pass through the system
// clock's nanoseconds, which overflow near the clock's start.
std::string quoteTimeText(const QuoteTime& time) {
  // floor rounds toward the past even before 1970, so micros stays within 0 to 999999. One
  // microsecond before the epoch gives second -1 and micros 999999, written as
  // 1969-12-31T23:59:59.999999Z; truncation would leave a negative fraction.
  const auto days = std::chrono::floor<std::chrono::days>(time);
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto micros = (time - seconds).count();
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss clock{seconds - days};
  const std::string base =
      fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  if (micros % 1000 == 0) return fmt::format("{}.{:03}Z", base, micros / 1000);
  return fmt::format("{}.{:06}Z", base, micros);
}

RecordJson quoteOptional(const std::optional<int64_t>& value) {
  return value ? RecordJson(*value) : RecordJson(nullptr);
}

// Decimal digit strings without leading zeros ("0" never occurs: every value is above 0).
std::string quoteDigitsTrimmed(std::string digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? std::string() : digits.substr(first);
}

// Long multiplication from the last digit, with the result built backwards and turned round at the
// end. "25" times 12: 5 times 12 is 60, which leaves 0 and carries 6; 2 times 12 plus 6 is 30,
// which leaves 0 and carries 3; the last carry completes "300". The carry stays below factor, so v
// stays below ten times factor, which has to fit int64.
std::string quoteDigitsTimes(const std::string& digits, int64_t factor) {
  if (factor <= 0 || digits.empty()) return {};
  std::string out;
  int64_t carry = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    const int64_t v = (*it - '0') * factor + carry;
    out.push_back(static_cast<char>('0' + v % 10));
    carry = v / 10;
  }
  while (carry > 0) {
    out.push_back(static_cast<char>('0' + carry % 10));
    carry /= 10;
  }
  return std::string(out.rbegin(), out.rend());
}

}  // namespace

std::string quoteValueText(const RecordJson* value) {
  if (!value || value->is_null()) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "false";
  if (value->is_number_integer()) return value->dump();
  if (value->is_number_float()) {
    const double x = value->get<double>();
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    std::string text(buf, res.ptr);
    // to_chars writes 5.0 as "5"; the suffix keeps a real apart from an integer, so quoteInteger
    // refuses it. A text with an exponent, such as "1e+30", stays as it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
  }
  return value->dump();
}

SharedStoreQuote SharedStoreQuote::fromJson(const RecordJson& object) {
  namespace rj = record_json;
  auto text = [&object](const char* key) { return quoteValueText(rj::member(object, key)); };
  SharedStoreQuote q;
  q.provider = text("provider");
  q.territory = text("territory");
  q.pricingId = text("pricing_id");
  q.productId = text("product_id");
  q.price = text("price");
  q.currency = text("currency");
  q.quoteId = text("quote_id");
  q.available = rj::trueOnly(rj::member(object, "available"));
  q.expectedEnvironment = text("expected_environment");
  if (rj::given(rj::member(object, "purchase_kind"))) q.purchaseKind = text("purchase_kind");
  // A quantity that is not given means 1, but one that is given and unreadable becomes 0, so the
  // two cases stay apart.
  const std::string quantity =
      rj::given(rj::member(object, "quantity")) ? text("quantity") : std::string("1");
  q.quantity = quoteInteger(quantity).value_or(0);
  q.trial = rj::trueOnly(rj::member(object, "trial"));
  q.offerId = text("offer_id");
  q.promoCode = text("promo_code");
  q.promoPercent = quoteInteger(text("promo_percent")).value_or(0);
  q.pricePolicy = text("price_policy");
  q.basisPrice = text("basis_price");
  q.basisCurrency = text("basis_currency");
  // A far expiry is still an expiry: the quote stays valid until then.
  if (auto date = parseLenientDate(text("expires_at")))
    q.expiresAt = std::chrono::floor<std::chrono::microseconds>(date->time);
  // Without a value_or, an unreadable number stays unknown and does not become 0, which
  // sharedStoreMinorUnits would take as a valid count of minor digits.
  q.amountMinor = quoteInteger(text("amount_minor"));
  q.currencyMinorDigits = quoteInteger(text("currency_minor_digits"));
  return q;
}

RecordJson SharedStoreQuote::toJson() const {
  RecordJson out = RecordJson::object();
  out["provider"] = provider;
  out["territory"] = territory;
  out["pricing_id"] = pricingId;
  out["product_id"] = productId;
  out["price"] = price;
  out["currency"] = currency;
  out["quote_id"] = quoteId;
  out["available"] = available;
  out["expected_environment"] = expectedEnvironment;
  out["purchase_kind"] = purchaseKind;
  out["quantity"] = quantity;
  out["trial"] = trial;
  out["offer_id"] = offerId;
  out["promo_code"] = promoCode;
  out["promo_percent"] = promoPercent;
  out["price_policy"] = pricePolicy;
  out["basis_price"] = basisPrice;
  out["basis_currency"] = basisCurrency;
  out["expires_at"] = expiresAt ? RecordJson(quoteTimeText(*expiresAt)) : RecordJson(nullptr);
  out["amount_minor"] = quoteOptional(amountMinor);
  out["currency_minor_digits"] = quoteOptional(currencyMinorDigits);
  return out;
}

bool SharedStoreQuote::unexpired() const { return unexpired(std::chrono::system_clock::now()); }

// Strictly later: a quote that expires in the very microsecond of now has expired, and so has one
// without an expiry.
bool SharedStoreQuote::unexpired(std::chrono::system_clock::time_point now) const {
  // Compared in the quote's microseconds: its earliest dates lie before the clock's nanoseconds.
  return expiresAt && *expiresAt > std::chrono::floor<std::chrono::microseconds>(now);
}

// Price and currency are compared as texts, so "4.99" and "4.990" differ. Two unset amounts are
// equal, while an unset one differs from 0.
bool SharedStoreQuote::sameDisplayedOffer(const SharedStoreQuote& o) const {
  return provider == o.provider && expectedEnvironment == o.expectedEnvironment &&
         territory == o.territory && pricingId == o.pricingId && productId == o.productId &&
         purchaseKind == o.purchaseKind && quantity == o.quantity && trial == o.trial &&
         offerId == o.offerId && promoCode == o.promoCode && promoPercent == o.promoPercent &&
         amountMinor == o.amountMinor && currencyMinorDigits == o.currencyMinorDigits &&
         price == o.price && currency == o.currency;
}

// Reads the text from left to right with i as the cursor, then moves the decimal point by counting
// digits. "4.99" with 2 minor digits: m is "499", s = 2 + 0 - 2 = 0, result "499". "1.5e3" with 2:
// m is "15", s = 2 + 3 - 1 = 4, result "150000". "4.995" with 2: s = -1 would drop a 5, so none.
std::optional<std::string> sharedStoreMinorUnits(const std::string& price,
                                                 std::optional<int64_t> minorDigits) {
  if (!minorDigits || *minorDigits < 0 || *minorDigits > 3) return std::nullopt;
  if (price.size() > 50) return std::nullopt;
  size_t i = 0;
  const auto digitsAt = [&price, &i] {
    const size_t start = i;
    while (i < price.size() && price[i] >= '0' && price[i] <= '9') ++i;
    return price.substr(start, i - start);
  };
  const std::string whole = digitsAt();
  // No sign is read, so "-4.99" ends here, and so does ".99" for want of a digit before the point.
  if (whole.empty()) return std::nullopt;
  std::string fraction;
  if (i < price.size() && price[i] == '.') {
    ++i;
    fraction = digitsAt();
    if (fraction.empty()) return std::nullopt;
  }
  int64_t exponent = 0;
  if (i < price.size() && (price[i] == 'e' || price[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < price.size() && (price[i] == '+' || price[i] == '-')) negative = price[i++] == '-';
    const std::string digits = digitsAt();
    // Leading zeros go first, so "e0005" counts as 5, and stoll gets at most three digits and
    // cannot overflow.
    const std::string significant = quoteDigitsTrimmed(digits);
    if (digits.empty() || significant.size() > 3) return std::nullopt;
    exponent = (significant.empty() ? 0 : std::stoll(significant)) * (negative ? -1 : 1);
  }
  if (i != price.size() || exponent < -30 || exponent > 30) return std::nullopt;
  std::string m = quoteDigitsTrimmed(whole + fraction);
  if (m.empty()) return std::nullopt;  // not above 0
  const int64_t s = *minorDigits + exponent - static_cast<int64_t>(fraction.size());
  if (s >= 0) return m + std::string(static_cast<size_t>(s), '0');
  const size_t drop = static_cast<size_t>(-s);
  // The size test has to come first, as it keeps m.size() - drop from wrapping below zero. m
  // starts with a non-zero digit, so when it is no longer than drop the price is under one minor
  // unit. Zeros may go: "4.990" with 2 minor digits turns from "4990" into "499".
  if (m.size() <= drop || m.find_first_not_of('0', m.size() - drop) != std::string::npos)
    return std::nullopt;
  return m.substr(0, m.size() - drop);
}

std::string sharedStoreDigitsTimes(const std::string& digits, int64_t factor) {
  return quoteDigitsTimes(digits, factor);
}

}  // namespace quelvo

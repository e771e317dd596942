#pragma once
// A promo code quoted by the backend for one cart, and the refusal that says the code is held by
// another checkout.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/record_json.h"

namespace quelvo {

inline constexpr auto kPromoQuoteLifetime = std::chrono::seconds(900);

struct PromoQuote {
  using Time = std::chrono::system_clock::time_point;

  int64_t nextMinor = 0;
  int64_t termMonths = 0;
  bool gift = false;
  std::string id;
  std::string code;
  std::string currency = "USD";
  std::string cartKey;
  int64_t originalMinor = 0;
  int64_t discountMinor = 0;
  int64_t totalMinor = 0;
  Time expiresAt{};
  std::optional<int64_t> checkoutTotalMinor;
  std::optional<int64_t> checkoutNextMinor;
  std::optional<std::string> checkoutCurrency;

  // Throws RecordTypeError when a required amount is missing or a member has the wrong kind.
  static PromoQuote fromJson(const RecordJson& data, const std::string& cartKey);
  // True once the scheduler's wall clock is not before expiresAt.
  bool expired() const;
};

struct PromoBlock {
  using Time = std::chrono::system_clock::time_point;

  std::optional<std::string> pendingOrderId;
  std::optional<Time> reservationExpiresAt;
  std::optional<std::string> reason;

  // A refusal of a held code ("promo_already_used", "promo_checkout_pending"), or none.
  static std::optional<PromoBlock> tryParse(const RecordJson& body);
  bool canOpenOrder() const;
  bool isUnpaidOrder() const;
  // The remaining reservation as a short translated text with no-break spaces, or none.
  std::optional<std::string> remainingText() const;
  // Of the account's unpaid orders (by invoice id), the index of the one holding the code: the
  // one named, or the first when the block names none; none when no order matches.
  std::optional<size_t> heldOrderIn(const std::vector<std::string>& invoiceIds) const;
};

}  // namespace quelvo

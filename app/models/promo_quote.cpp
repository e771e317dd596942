#include "models/promo_quote.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/place_text.h"

namespace quelvo {
namespace {

namespace promoQuoteRj = record_json;

// A JSON number's integer part; absent gives `fallback`, null gives nothing, another kind throws.
std::optional<int64_t> numberOrNull(const RecordJson& object, const char* key,
                                    std::optional<int64_t> absent) {
  const RecordJson* value = promoQuoteRj::member(object, key);
  if (value == nullptr) return absent;
  if (value->is_null()) return std::nullopt;
  if (!value->is_number()) throw RecordTypeError(std::string(key) + " must be a number");
  if (value->is_number_integer()) return promoQuoteRj::integerOnly(value);
  const double d = value->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 9.0e18)
    throw RecordTypeError(std::string(key) + " is out of range");
  return static_cast<int64_t>(std::trunc(d));
}

int64_t requiredNumber(const RecordJson& object, const char* key) {
  const RecordJson* value = promoQuoteRj::member(object, key);
  if (value == nullptr || !value->is_number())
    throw RecordTypeError(std::string(key) + " must be a number");
  return *numberOrNull(object, key, 0);
}

std::optional<std::string> promoQuoteTextOrNull(const RecordJson& object, const char* key,
                                                std::optional<std::string> absent) {
  const RecordJson* value = promoQuoteRj::member(object, key);
  if (value == nullptr) return absent;
  if (value->is_null()) return std::nullopt;
  if (!value->is_string()) throw RecordTypeError(std::string(key) + " must be text");
  return value->get<std::string>();
}

// A number as its decimal text, a string trimmed, anything else empty; empty gives none.
std::optional<std::string> blockText(const RecordJson& body, const char* key) {
  const RecordJson* value = promoQuoteRj::member(body, key);
  std::string out;
  if (value != nullptr && value->is_number()) out = promoQuoteRj::text(value);
  if (value != nullptr && value->is_string()) out = place_text::trimmed(value->get<std::string>());
  if (out.empty()) return std::nullopt;
  return out;
}

std::string noBreakSpaces(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == ' ') {
      out += "\u00A0";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

PromoQuote PromoQuote::fromJson(const RecordJson& data, const std::string& cartKey) {
  PromoQuote q;
  q.nextMinor = numberOrNull(data, "next_minor", 0).value_or(0);
  q.termMonths = numberOrNull(data, "term_months", 0).value_or(0);
  q.gift = promoQuoteRj::trueOnly(promoQuoteRj::member(data, "gift"));
  q.id = promoQuoteTextOrNull(data, "quote_id", "").value_or("");
  q.code = promoQuoteTextOrNull(data, "code", "").value_or("");
  q.currency = promoQuoteTextOrNull(data, "currency", "USD").value_or("");
  q.cartKey = cartKey;
  q.originalMinor = requiredNumber(data, "original_minor");
  q.discountMinor = requiredNumber(data, "discount_minor");
  q.totalMinor = requiredNumber(data, "total_minor");
  const RecordJson* expires = promoQuoteRj::member(data, "expires_at");
  if (expires != nullptr && expires->is_string() && !expires->get<std::string>().empty()) {
    const auto parsed = parseLenientDate(expires->get<std::string>());
    if (!parsed) throw RecordTypeError("expires_at is not a date");
    q.expiresAt = parsed->time;
  } else {
    q.expiresAt =
        std::chrono::time_point_cast<Time::duration>(scheduler().wallNow()) + kPromoQuoteLifetime;
  }
  q.checkoutTotalMinor = numberOrNull(data, "checkout_total_minor", std::nullopt);
  q.checkoutNextMinor = numberOrNull(data, "checkout_next_minor", std::nullopt);
  q.checkoutCurrency = promoQuoteTextOrNull(data, "checkout_currency", std::nullopt);
  return q;
}

bool PromoQuote::expired() const { return !(scheduler().wallNow() < expiresAt); }

std::optional<PromoBlock> PromoBlock::tryParse(const RecordJson& body) {
  if (!body.is_object()) return std::nullopt;
  const RecordJson* code = promoQuoteRj::member(body, "error_code");
  if (code == nullptr || code->is_null()) code = promoQuoteRj::member(body, "code");
  if (code == nullptr || !code->is_string()) return std::nullopt;
  const std::string c = code->get<std::string>();
  if (c != "promo_already_used" && c != "promo_checkout_pending") return std::nullopt;
  PromoBlock block;
  block.pendingOrderId = blockText(body, "pending_order_id");
  if (auto at = blockText(body, "reservation_expires_at")) {
    if (auto parsed = parseLenientDate(*at)) block.reservationExpiresAt = parsed->time;
  }
  block.reason = blockText(body, "reason");
  if (!block.canOpenOrder() && !block.reservationExpiresAt) return std::nullopt;
  return block;
}

bool PromoBlock::canOpenOrder() const {
  return (pendingOrderId && !pendingOrderId->empty()) || isUnpaidOrder();
}

std::optional<size_t> PromoBlock::heldOrderIn(const std::vector<std::string>& invoiceIds) const {
  if (invoiceIds.empty()) return std::nullopt;
  if (!pendingOrderId) return 0;
  for (size_t i = 0; i < invoiceIds.size(); ++i) {
    if (invoiceIds[i] == *pendingOrderId) return i;
  }
  return std::nullopt;
}

bool PromoBlock::isUnpaidOrder() const { return reason && *reason == "unpaid_order"; }

std::optional<std::string> PromoBlock::remainingText() const {
  if (!reservationExpiresAt) return std::nullopt;
  const auto now = scheduler().wallNow();
  if (*reservationExpiresAt < now) return std::nullopt;  // also a fraction of a second ago
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(*reservationExpiresAt - now);
  const int64_t minutes = (left.count() + 59) / 60;
  std::string text;
  if (minutes <= 1) {
    text = tr("promo_time_lt_min");
  } else if (minutes < 60) {
    text = tr("promo_time_min", {{"n", std::to_string(minutes)}});
  } else {
    text = tr("promo_time_hour_min",
              {{"h", std::to_string(minutes / 60)}, {"m", std::to_string(minutes % 60)}});
  }
  return noBreakSpaces(text);
}

}  // namespace quelvo

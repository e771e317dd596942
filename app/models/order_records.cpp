/*
 * Reads the backend's answers to order requests and sorts out its refusals. OrderResponse is
 * mostly forgiving: an unreadable amount becomes 0, and only the two optional texts can throw for
 * a wrong type. The refusal side rests on orderErrorCode, which both isBareServerError and
 * EntryExistsAnswer use to decide what an error body means.
 */
#include "models/order_records.h"

#include <glib.h>

#include <cmath>
#include <cstdlib>

#include "foundation/json_util.h"
#include "models/place_text.h"

namespace quelvo {
namespace {

namespace rj = record_json;

// Works on the text form, so numbers and numeric strings read alike. g_ascii_strtod expects a
// point as the decimal mark whatever the locale.
double decimal(const RecordJson* value) {
  const std::string text = place_text::trimmed(rj::text(value));
  if (text.empty()) return 0;
  char* end = nullptr;
  const double d = g_ascii_strtod(text.c_str(), &end);
  // The whole text must be a finite number: "12.50" gives 12.5, while "12 USD", "nan" and "1e999"
  // give 0.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(d)) return 0;
  return d == 0 ? 0.0 : d;  // "-0" is no amount: written back it would not read the same
}

std::optional<std::string> textOrNull(const RecordJson& object, const char* key) {
  const RecordJson* value = rj::member(object, key);
  if (!rj::given(value)) return std::nullopt;
  if (!value->is_string()) throw RecordTypeError(std::string(key) + " must be text");
  return value->get<std::string>();
}

}  // namespace

OrderResponse OrderResponse::fromJson(const RecordJson& object) {
  OrderResponse r;
  r.paid = rj::trueOnly(rj::member(object, "paid"));
  r.bonusAmount = decimal(rj::member(object, "bonus_amount"));
  r.cashAmount = decimal(rj::member(object, "cash_amount"));
  r.clientId = rj::text(rj::member(object, "client_id"));
  r.invoiceId = rj::text(rj::member(object, "invoice_id"));
  r.serviceId = rj::text(rj::member(object, "service_id"));
  r.paymentUrl = textOrNull(object, "payment_url");
  r.storeAccountToken = textOrNull(object, "store_account_token");
  // A quote that is not an object is treated as absent and does not fail the order.
  if (const RecordJson* quote = rj::member(object, "store_quote");
      quote != nullptr && quote->is_object()) {
    r.storeQuote = nlohmann::json(*quote);
  }
  r.recurringSubscriptionId =
      rj::integerWithFallback(rj::member(object, "recurring_subscription_id"));
  return r;
}

RecordJson OrderResponse::toJson() const {
  RecordJson out = RecordJson::object();
  out["paid"] = paid;
  out["bonus_amount"] = bonusAmount;
  out["cash_amount"] = cashAmount;
  out["client_id"] = clientId;
  out["invoice_id"] = invoiceId;
  out["service_id"] = serviceId;
  // The two optional texts are written as null when empty, but "store_quote" is left out
  // altogether.
  out["payment_url"] = paymentUrl ? RecordJson(*paymentUrl) : RecordJson(nullptr);
  out["store_account_token"] =
      storeAccountToken ? RecordJson(*storeAccountToken) : RecordJson(nullptr);
  if (storeQuote) out["store_quote"] = RecordJson(*storeQuote);
  return out;
}

std::string orderErrorCode(const nlohmann::json& body) {
  if (!body.is_object()) return {};
  const nlohmann::json* code = jsonMember(body, "error_code");
  // Empty text in "error_code" counts as present, so "code" is not consulted then.
  if (code == nullptr || code->is_null()) code = jsonMember(body, "code");
  if (code == nullptr || code->is_null()) return {};
  return code->is_string() ? code->get<std::string>() : jsonText(*code);
}

bool CheckoutOutcomeUnknown::isBareServerError(std::optional<int> status,
                                               const nlohmann::json& body) {
  // Status 502 with {} is a bare error; with an "error_code" of "x", or with no known status, it
  // is not.
  return status && *status >= 500 && orderErrorCode(body).empty();
}

std::optional<EntryExistsAnswer> EntryExistsAnswer::fromResponse(const nlohmann::json& body) {
  if (!body.is_object() || orderErrorCode(body) != "entry_exists") return std::nullopt;
  // Absent and null members read as empty text, so reopensOrder is false when the answer carries
  // no invoice id. Trimming keeps a blank id from passing for a real one.
  const auto text = [&](const char* key) {
    const nlohmann::json* value = jsonMember(body, key);
    if (value == nullptr || value->is_null()) return std::string();
    return place_text::trimmed(value->is_string() ? value->get<std::string>() : jsonText(*value));
  };
  return EntryExistsAnswer{text("reason"), text("invoice_id")};
}

}  // namespace quelvo

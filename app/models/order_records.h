#pragma once
// The answers of order creation, renewal and slot orders, and the refusal records only the order
// requests build.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "models/record_json.h"
#include "models/shared_capacity.h"

namespace quelvo {

struct OrderResponse {
  bool paid = false;
  double bonusAmount = 0;
  double cashAmount = 0;
  std::string clientId;
  std::string invoiceId;
  std::string serviceId;
  std::optional<std::string> paymentUrl;
  std::optional<std::string> storeAccountToken;
  // Passed on unchanged as the backend sends it; the store quote record reads it.
  std::optional<nlohmann::json> storeQuote;
  std::optional<int64_t> recurringSubscriptionId;

  // Throws RecordTypeError when "payment_url" or "store_account_token" is neither text nor null.
  static OrderResponse fromJson(const RecordJson& object);
  RecordJson toJson() const;
};

// What the purchase page shows of an unpaid order the change-location page reopens.
struct PendingOrderSummary {
  struct Location {
    std::string flag;
    std::string label;
  };
  std::string invoiceId;
  std::vector<Location> locations;
  std::vector<std::string> splitLines;
};

// The details of an order request whose outcome is unknown.
struct CheckoutOutcomeUnknown {
  std::string paymentMethod;
  std::string reason;  // "timeout", "processing" or "server_error"

  // A known status of 500 or more with an empty error code.
  static bool isBareServerError(std::optional<int> status, const nlohmann::json& body);
};

// An "entry_exists" refusal of a paired-entry order.
struct EntryExistsAnswer {
  std::string reason;
  std::string invoiceId;

  static std::optional<EntryExistsAnswer> fromResponse(const nlohmann::json& body);
  bool reopensOrder() const { return reason == "open_order" && !invoiceId.empty(); }
};

// The answer of a slot order; a result with an invoice id is a created order.
struct SlotOrderResult {
  std::string invoiceId;
  std::string serviceId;
  bool noFreeSlot = false;
  std::optional<std::string> message;
  std::optional<std::string> code;
  std::optional<SharedCapacityAnswer> capacity;
};

// "error_code", else "code" when "error_code" is absent or null, as text; "" for a non-object.
std::string orderErrorCode(const nlohmann::json& body);

}  // namespace quelvo

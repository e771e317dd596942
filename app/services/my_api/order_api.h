#pragma once
// A checkout's order: created with an idempotency key kept 120 s per body and account revision,
// and the invoice it replaces.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "models/order_records.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"
#include "services/my_api/user_text.h"

namespace quelvo {

struct OrderLocation {
  std::string groupId;
  std::optional<std::string> cityId;
};

struct CreateOrderArgs {
  bool acceptClosed = false;
  std::optional<AccountRequestScope> accountScope;
  std::optional<std::string> appleAppTransaction;
  std::optional<int64_t> entryForExit;
  OwnerTest isCurrent;
  std::vector<OrderLocation> locations;
  std::optional<std::string> promoCode;
  std::optional<std::string> promoQuoteId;
  std::optional<std::string> protocolId;
  int64_t quantity = 1;
  double referralAmount = 0;
  double referralTotal = 0;
  bool ruOpenCheck = false;
  std::optional<std::string> storeOfferId;
  std::optional<std::string> storeProductId;
  std::optional<std::string> storeQuoteId;
  std::optional<std::string> storeTerritory;
  bool storeTrial = false;
  bool subscribe = false;
  bool trial = false;
  std::string vpnTier = "personal";
};

class OrderApi {
 public:
  // POST "/orders/create" with an idempotency key kept 120 s per body and account revision.
  static Task<DataOrFailure<OrderResponse>> createOrder(
      std::optional<std::string> cityId, std::string currency,
      std::optional<int64_t> expectedAccountRevision, std::optional<std::string> groupId,
      std::string paymentMethod, std::string pricingId, CreateOrderArgs args = {});
  static std::string _checkoutKeyFor(const std::string& material);
  static void _forgetCheckoutKey(const std::string& material);
  static std::chrono::seconds _checkoutRetryAfter(const HttpResponse& response);
  static std::optional<std::string> _orderFailureCode(const nlohmann::json& body);
  static DataOrFailure<OrderResponse> _orderFailure(UserText message, const nlohmann::json& body);
  static DataOrFailure<OrderResponse> _checkoutOutcomeUnknown(const std::string& paymentMethod,
                                                              std::string reason);
  static bool _storeCheckoutMethod(const std::string& method);
  static UserText _checkoutUnavailableMessage(const std::string& method);
  // The invoice the next order replaces, while the account revision it was set under holds.
  static std::optional<std::string> replacingInvoiceId();
  static void setReplacingInvoiceId(std::optional<std::string> invoiceId);
  static nlohmann::ordered_json _replaces();
  static void resetOrdersForTest();
};

}  // namespace quelvo

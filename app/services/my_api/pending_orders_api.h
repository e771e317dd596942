/*
 * Lists the unpaid orders of an account and lets a caller pay or give up one of them. The class
 * keeps no state: its members are static coroutine calls that receive the account scope or
 * revision they act for. Results and refusals come back as values, so a change of account during a
 * call shows up as a failure with a code.
 */
#pragma once
// The account's unpaid orders: listing, paying and dismissing them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "models/order_records.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

// The defaults list orders with no expected revision, no language parameter and one retry after a
// 401.
struct PendingOrdersArgs {
  std::optional<int64_t> expectedAccountRevision;
  std::optional<std::string> lang;
  bool retryAuth = true;
};

class PendingOrdersApi {
 public:
  // GET "/orders/pending".
  static Task<DataOrFailure<std::vector<PendingOrder>>> getPendingOrders(
      PendingOrdersArgs args = {});
  // Public because the listing coroutine, a free function outside the class, sends its request
  // through it.
  static Task<HttpResponse> _pendingOrdersRequest(AccountRequestScope scope, std::string url,
                                                  bool retryAuth);
  // expectedAccountRevision must equal the revision held by scope, otherwise the call ends as
  // superseded without sending.
  static Task<DataOrFailure<std::string>> payPendingOrder(std::string orderId,
                                                          std::string paymentMethod,
                                                          AccountRequestScope scope,
                                                          int64_t expectedAccountRevision,
                                                          OwnerTest isCurrent);
  // Reports no outcome; an id that is not all digits is dropped silently.
  static Task<void> dismissPendingOrder(std::string orderId, AccountRequestScope scope,
                                        OwnerTest isCurrent);
};

}  // namespace quelvo

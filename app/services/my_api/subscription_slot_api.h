/*
 * Declares two account-bound calls that report ordinary failures in their results: an empty slot
 * set for the query, a message, code or flag for the order. Both take the scope and a currency
 * test, which are checked again once the reply is in.
 */
#pragma once
// The account's subscription slots and the order of a new one.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/order_records.h"
#include "models/recurring_subscription.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

struct SlotOrderArgs {
  std::optional<std::string> protocolId;
  // Only the value "shared" changes the order's body.
  std::string vpnTier = "personal";
};

class SubscriptionSlotApi {
 public:
  static Task<SubscriptionSlots> getSubscriptionSlots(AccountRequestScope scope,
                                                      OwnerTest isCurrent, std::string vpnTier);
  // Of cityId and groupId, absent or empty ones are left out of the request.
  static Task<SlotOrderResult> createSubscriptionSlotOrder(AccountRequestScope scope,
                                                           std::optional<std::string> cityId,
                                                           std::optional<std::string> groupId,
                                                           OwnerTest isCurrent,
                                                           std::string pricingId,
                                                           SlotOrderArgs args = {});
};

}  // namespace quelvo

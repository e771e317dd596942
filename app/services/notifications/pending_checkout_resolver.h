#pragma once
// Whether the remembered checkout is still open, from the account's active services and its
// unpaid orders; settled ones are forgotten. Without a breadcrumb the first unpaid order answers.
#include <chrono>
#include <optional>
#include <vector>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/checkout_orders.h"
#include "services/notifications/checkout_breadcrumb.h"
#include "services/notifications/reminder_account.h"
#include "services/notifications/resolved_checkout.h"

namespace quelvo {

inline constexpr auto kPendingOrdersLimit = std::chrono::seconds(6);

class PendingCheckoutResolver {
 public:
  // `services` empty (as the notices call it): the breadcrumb is never taken as paid.
  static Task<std::optional<ResolvedCheckout>> resolve(
      ActiveServiceList services, std::optional<ReminderAccountScope> scope = std::nullopt);
};

// The breadcrumb's price text: its own (with its currency after a bare number), else the
// matching order's amount and currency.
std::optional<std::string> checkoutBreadcrumbPrice(const CheckoutBreadcrumb& breadcrumb,
                                                   const PendingOrder* matching);

}  // namespace quelvo

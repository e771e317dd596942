#pragma once
// Shown in place of the purchase form while the outcome of an order is unknown: the account's
// unpaid orders read again (an empty answer checked once more after 12 s when asked), each with a
// way to go on paying it, and a way back once the list is settled empty. It never decides that a
// payment went through: a paid order is simply no longer listed.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/pending_orders_api.h"
#include "widgets/element.h"

namespace quelvo {

inline constexpr auto kCheckoutRecoveryRecheck = std::chrono::seconds(12);

using CheckoutRecoveryRead =
    std::function<Task<DataOrFailure<std::vector<PendingOrder>>>(PendingOrdersArgs args)>;

struct CheckoutRecoveryViewOptions {
  Key key;
  AccountRequestScope accountScope;
  std::function<bool()> isCurrent;
  std::function<void(PendingOrder)> onContinue;  // none: no continue buttons
  std::function<void()> onBack;
  bool autoRecheck = true;
  CheckoutRecoveryRead read;  // none: the account's unpaid orders
};

Widget MakeCheckoutRecoveryView(CheckoutRecoveryViewOptions options);

}  // namespace quelvo

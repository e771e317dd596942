#pragma once
// Deleting a stopped service for good: the danger confirmation, the request, its snack bar and the
// caller's reload. A newer flow on the same element makes an older one stop at its next step.
#include <functional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/checkout_orders.h"
#include "services/my_api/account_request_scope.h"
#include "widgets/element.h"

namespace quelvo {

// context lives while contextAlive holds; onDeleted (the caller's reload) is awaited after a
// success and after a failure alike.
Task<void> confirmDeleteStoppedVpn(BuildContext* context, Alive contextAlive, std::string serviceId,
                                   std::function<Task<void>()> onDeleted,
                                   AccountRequestScope accountScope,
                                   std::function<bool()> isCurrent);
Task<void> confirmDeleteSuspended(BuildContext* context, Alive contextAlive,
                                  SuspendedService service, std::function<Task<void>()> onDeleted,
                                  AccountRequestScope accountScope,
                                  std::function<bool()> isCurrent);
// The element is going away: its latest flow is no longer current.
void forgetDeleteFlows(const BuildContext* context);

}  // namespace quelvo

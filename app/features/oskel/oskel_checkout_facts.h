#pragma once
// The account's checkout facts sent with a message to the assistant: the install channel and
// whether the account may pay through the gateway checkout from inside the application.
#include <chrono>
#include <functional>
#include <optional>

#include "features/oskel/oskel_models.h"
#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

inline constexpr auto kOskelCheckoutReadLimit = std::chrono::seconds(6);

// Never fails: a failed, late or superseded read answers a context that is not resolved and does
// not allow in-app checkout.
Task<std::optional<OskelCheckoutContext>> oskelReadCheckoutContext(AccountRequestScope scope,
                                                                   std::function<bool()> guard);

}  // namespace quelvo

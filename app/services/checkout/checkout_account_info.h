#pragma once
// The account information a checkout decision reads, asked for with the checkout's own fields and
// waited for at most `wait`.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/account_info_model.h"

namespace quelvo {

// None when the call failed or took longer than `wait`; both are logged on `log` as "account
// information for <purpose> timed out" or "... failed: <reason>".
Task<std::optional<AccountInfo>> checkoutAccountInfo(Duration wait, Logger log,
                                                     std::string_view purpose);

// A country code as the checkout compares it: trimmed, ASCII upper case.
std::string checkoutCountryCode(std::string_view text);

}  // namespace quelvo

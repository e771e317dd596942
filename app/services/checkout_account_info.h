#pragma once
// The account information a checkout reads before it offers anything: asked for the checkout,
// given up on after a wait, and never a failure of its own (the checkout goes on without it).
#include <optional>
#include <string>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/account_info_model.h"

namespace quelvo {

// The account information for checkout, or none when it failed or took longer than `wait`;
// `reader` names who asked in the log lines ("the trial offer", "checkout").
Task<std::optional<AccountInfo>> checkoutAccountInfo(Duration wait, Logger log, std::string reader);

}  // namespace quelvo

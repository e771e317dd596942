#pragma once
// After the purchase page of the tested route: whether something was bought, and the move from
// the trial's tunnel to the bought service. The keep flow's members live in
// nopay_after_payment.cpp; the yours page they open by route takes `NopayYoursArgs`.
#include <functional>

#include "features/nopay/checkout/nopay_order_builder.h"
#include "features/nopay/home/nopay_engine.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"

namespace quelvo {

// The own service is tried for this long after the purchase, a try every 8 s.
inline constexpr Duration kNopayConnectFreshLimit{150'000};
inline constexpr Duration kNopayConnectFreshWait{8'000};

// Tries `connect` until it answers true, waiting 8 s after each failed try while `stillWanted`;
// no try starts at or after 150 s. A throwing try counts as a failed one.
Task<bool> nopayConnectFreshVpn(std::function<bool()> stillWanted,
                                std::function<Task<bool>()> connect);

}  // namespace quelvo

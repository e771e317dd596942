#pragma once
// The three tariffs side by side in a dialog, with the two ways up. Each action closes the
// dialog first, then calls its callback.
#include <functional>
#include <optional>

#include "foundation/task.h"
#include "models/free_vpn_capabilities.h"
#include "widgets/element.h"

namespace quelvo {

Task<void> showFreeComparePlansDialog(BuildContext& context, std::optional<FreeVpnLimits> limits,
                                      std::function<void()> onPersonal,
                                      std::function<void()> onShared);

}  // namespace quelvo

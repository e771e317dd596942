#pragma once
// A notice's request to show one of the user's VPNs ("vpn:<id>"): kept for the account that made
// it (also across a restart, "pending_vpn_open_owned_v1") and retried every 500 ms for up to 30 s
// until home has selected that VPN; then every page above the first closes.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

inline constexpr const char* kPendingVpnOpenKey = "pending_vpn_open_owned_v1";

// Home's published selection hook as the request sees it: the function (empty while no home page
// lives) and which page published it.
struct VpnOpenHook {
  std::function<Task<bool>(std::string serviceId, AccountRequestScope scope,
                           std::function<bool()> stillWanted)>
      fn;
  const void* owner = nullptr;
};

class VpnOpenAction {
 public:
  // Where the request reads home's hook; the composition points it at home's slot.
  static std::function<VpnOpenHook()>& hookSource();
  // Completes once the request is stored and polling has started, or at once when refused.
  static Task<void> enqueue(std::string serviceId,
                            std::optional<AccountRequestScope> scope = std::nullopt,
                            std::function<bool()> isCurrent = {});
  // Re-enqueues the stored request of the signed-in owner (start-up).
  static Task<void> restore();
  // Puts `restore` into the start-up.
  static void install();
  static void resetForTest();
};

}  // namespace quelvo

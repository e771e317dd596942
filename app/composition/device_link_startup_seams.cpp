// The device-link neighbours of the start-up: the pending code and the pending-approvals check.
#include "services/device_links.h"
#include "services/login_approval_pending.h"
#include "services/startup/startup_seams.h"

namespace quelvo {
namespace {

Task<void> checkLoginApprovals() {
  Task<std::optional<std::string>> checking = LoginApprovalPending::check();
  (void)co_await checking;
}

}  // namespace

void installDeviceLinkStartupSeams() {
  auto& s = startupSeams();
  s.pendingDeviceLink.install([] { return DeviceLinks::instance().pendingCode(); });
  s.checkLoginApproval.install(checkLoginApprovals);
}

}  // namespace quelvo

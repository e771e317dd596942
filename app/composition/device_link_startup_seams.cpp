// The device-link neighbours of the start-up: the pending code, the pending-approvals check and
// the device link page.
#include "pages/device_link_page.h"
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
  s.deviceLinkPage.install([](const std::string& code) { return MakeDeviceLinkPage(code); });
}

}  // namespace quelvo

#pragma once
// The notice under a service that is still being set up: the expected wait, the time taken so far
// with a progress bar, and once overdue a way to reach support with a prepared message.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/service_provisioning.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

// "2 h 5 min", "1 d 3 h", "15 min" in the interface language; a negative wait counts as zero.
std::string formatProvisioningWait(Duration wait);

struct VpnProvisioningNoticeOptions {
  Key key;
  std::string serviceId;
  std::string message;
  // Compared by identity (the same service record keeps the notice's state).
  std::shared_ptr<const ServiceProvisioning> provisioning;
  std::function<void()> onWaitPassed;
};

Widget VpnProvisioningNotice(VpnProvisioningNoticeOptions options);

// The support message for a service whose set-up took wait so far.
std::string provisioningSupportMessage(const std::string& serviceId, Duration wait);
// The support channel with the message: the assistant, or in TV mode the messenger link and then
// the mail link.
Task<void> contactProvisioningSupport(std::string message);

}  // namespace quelvo

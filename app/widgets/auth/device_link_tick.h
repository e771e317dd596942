#pragma once
// The start of a tick on a sign-in that waits for its device link's answer (the approval wait
// page, the QR sign-in): the checks that the tick is still the owner's, and the one poll.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/device_link_start.h"
#include "services/my_api/session_types.h"
#include "widgets/auth/device_link_poll.h"
#include "widgets/element.h"

namespace quelvo {

// The owner's members a tick reads; they are read again once the poll answers.
struct DeviceLinkTickOwner {
  StateBase& page;
  DeviceLinkPoll& poll;
  const std::optional<DeviceLinkStart>& link;
  const std::string& secret;
  const AuthenticationAttemptPtr& attempt;  // the attempt the owner holds
  const int64_t& generation;                // the owner's current generation
};

struct DeviceLinkTickAnswer {
  std::string status;                // "approved", "denied", "expired", ...
  AuthenticationAttemptPtr attempt;  // the attempt the tick polled for
};

// Polls the link for the tick of `generation`: nothing when the tick is not the owner's current
// one, was skipped, or answered to an owner that went or moved on.
Task<std::optional<DeviceLinkTickAnswer>> pollDeviceLinkTick(DeviceLinkTickOwner owner,
                                                             int64_t generation);

}  // namespace quelvo

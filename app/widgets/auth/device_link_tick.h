#pragma once
// What a sign-in that waits for its device link's answer holds (the approval wait page, the QR
// sign-in), and the start of each of its ticks: the checks that the tick is still current, and
// the one poll.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/device_link_start.h"
#include "services/my_api/session_types.h"
#include "widgets/auth/device_link_poll.h"
#include "widgets/element.h"

namespace quelvo {

struct DeviceLinkSession {
  std::optional<DeviceLinkStart> link;
  std::string secret;
  int64_t remaining = 0;  // seconds of the link's life the countdown shows
  int64_t generation = 0;
  DeviceLinkPoll poll;
  AuthenticationAttemptPtr attempt;  // the attempt the owner holds

  // Cancels the attempt held and begins another under a new generation, which it answers.
  int64_t restart();
  // Whether `generation` and `attempt` are still the session's own.
  bool current(int64_t generation, const AuthenticationAttemptPtr& attempt) const;
};

struct DeviceLinkTickAnswer {
  std::string status;                // "approved", "denied", "expired", ...
  AuthenticationAttemptPtr attempt;  // the attempt the tick polled for
};

// Polls the session's link for the tick of `generation`: nothing when the tick is not the
// session's current one, was skipped, or answered to a page that went or moved on.
Task<std::optional<DeviceLinkTickAnswer>> pollDeviceLinkTick(StateBase& page,
                                                             DeviceLinkSession& session,
                                                             int64_t generation);

}  // namespace quelvo

#pragma once
// What the two sign-ins by a device link share, the approval wait page and the QR sign-in: the
// device secret, the countdown text and the one poll of the link a tick runs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/lifetime.h"
#include "foundation/task.h"
#include "models/device_link_start.h"
#include "services/my_api/session_types.h"

namespace quelvo {

// A new device secret: 32 secure random bytes, base64url without "=" (43 characters).
std::string newDeviceLinkSecret();

// Seconds left as "m:ss" (150 -> "2:30", 5 -> "0:05"); a negative count shows "0:00".
std::string deviceLinkClock(int64_t remaining);

// One poll of a link at a time: a tick of the generation already polling is skipped.
class DeviceLinkPoll {
 public:
  // The link's status ("approved", "denied", "expired", ...), or nothing when the tick was
  // skipped or the answer came back to an owner that was disposed (alive) or moved on (current).
  Task<std::optional<std::string>> once(int64_t generation, Alive alive,
                                        std::function<bool()> current,
                                        AuthenticationAttemptPtr attempt, std::string linkId,
                                        std::string secret);

  // An owner's tick: nothing when the tick is of an earlier generation than the owner's or the
  // owner holds no current attempt or no link, else what once gives for the owner's link. The
  // owner's generation and mounted are read again when the answer comes, while it is alive.
  Task<std::optional<std::string>> tick(int64_t generation, const int64_t& ownerGeneration,
                                        Alive alive, std::function<bool()> mounted,
                                        AuthenticationAttemptPtr attempt,
                                        const std::optional<DeviceLinkStart>& link,
                                        std::string secret);

 private:
  std::optional<int64_t> pollingGeneration_;
};

}  // namespace quelvo

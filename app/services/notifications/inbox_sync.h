#pragma once
// Forced refreshes of both inbox feeds: on return to the foreground, when the inbox page loads,
// and after a received push (again 1 s and then 3 s after, for the newest push only).
#include <array>
#include <chrono>
#include <cstdint>

#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr std::array<Duration, 2> kInboxPushRetryDelays = {std::chrono::seconds(1),
                                                                  std::chrono::seconds(3)};

class InboxSync {
 public:
  static Task<void> refresh();
  static Task<void> receivedPush();
  static int64_t _pushEpoch();
  static void resetForTest();
};

// The push client's background-message entry; the desktop push client delivers nothing.
Task<void> macosInboxBackgroundMessage();

}  // namespace quelvo

#pragma once
// The connection wait: follows a tunnel that is coming up until it reads up or down, and stops a
// connect that is stuck (the connect watchdog), retrying it once per cycle.
#include <chrono>

#include "pages/home/home_context.h"

namespace quelvo {

constexpr auto kConnectWatchPoll = std::chrono::milliseconds(500);
constexpr int kConnectWatchMaxInFlightRounds = 90;

class ConnectionWait {
 public:
  explicit ConnectionWait(HomeContext& context) : ctx_(context) {}

  Task<void> _waitForConnection(ConnectionWaitArgs args);
  // Whether the caller should retry the connect once.
  Task<bool> _watchConnecting(Duration limit, ConditionalStop stop, OwnerCheck current,
                              AdoptNumber adoptIntent, AdoptNumber adoptOperation);

 private:
  HomeContext& ctx_;
};

}  // namespace quelvo

#pragma once
// Every stop of the tunnel home issues (`_disconect`, with one "n", is the name its callers
// use): disconnecting at once, off as soon as the engine reads the tunnel down, back to the state
// before with an error when the stop cannot be confirmed, and the reconnect a tap queued meanwhile.
#include <memory>

#include "pages/home/home_context.h"

namespace quelvo {

constexpr int kDisconnectWaitRounds = 30;
constexpr auto kStuckConnectAge = std::chrono::seconds(10);

class DisconnectOperation {
 public:
  explicit DisconnectOperation(HomeContext& context) : ctx_(context) {}

  Task<void> _disconect(HomeDisconnectArgs args);
  Task<void> _waitForDisconnection(DisconnectSource source, DisconnectionWaitArgs args);
  // Runs onDown once the tunnel reads down while the stop still runs.
  Task<void> _releaseWhenTunnelDown(OwnerCheck observationCurrent, std::function<void()> onDown,
                                    OwnerCheck stopRunning);
  void _stopTunnelPoll();

  struct Run;

 private:
  Task<void> _disconnectIssued(HomeDisconnectArgs args, bool throwOnUnconfirmed);
  // After the stop nothing of this object is touched: the page may be gone.
  static Task<void> afterOwnStop(std::shared_ptr<Run> run);
  static Task<void> afterCapturedStop(std::shared_ptr<Run> run);
  static void showUnconfirmedStop(const std::shared_ptr<Run>& run);

  HomeContext& ctx_;
};

}  // namespace quelvo

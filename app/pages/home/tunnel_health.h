#pragma once
// Whether the tunnel home shows as connected carries traffic: the 120 s poll, one verification
// and what home does with the watchdog's verdict (record it, reconnect, switch to the premium
// protocol on a network likely in Russia, or give up with a notice), the device-network test
// with its offline spare, and the two traffic answers the connect watch asks for.
#include <memory>
#include <optional>
#include <string>

#include "pages/home/home_context.h"

namespace quelvo {

inline constexpr auto kTunnelPollInterval = std::chrono::seconds(120);

class HomeTunnelHealth {
 public:
  explicit HomeTunnelHealth(HomeContext& context) : ctx_(context) {}

  TunnelHealthWatchdog& _tunnelHealth();
  void _startTunnelPoll();
  // sessionStarted, the poll and one verification with settle.
  void _startTunnelSessionHealth();
  Task<void> _verifyTunnelHealth(std::shared_ptr<TunnelNetworkCheck> networkCheck, bool settle);
  Task<bool> _tunnelTrafficProbe();
  Task<bool> _tunnelStillCarriesTraffic(OwnerCheck isCurrent);
  Task<bool> _deviceHasNetwork(std::string by);
  Task<DeviceNetworkReading> _readDeviceNetwork();
  void _setTunnelHealthInRecovery(bool on);

  struct Record;

 private:
  static Task<void> verify(HomeContext* ctx, HomeTunnelHealth* self,
                           std::shared_ptr<TunnelNetworkCheck> networkCheck, bool settle);
  static Task<void> giveUp(HomeContext* ctx, HomeTunnelHealth* self,
                           std::shared_ptr<Record> record);
  static Task<void> recover(HomeContext* ctx, HomeTunnelHealth* self,
                            std::shared_ptr<Record> record);
  static Task<void> recoverSteps(HomeContext* ctx, HomeTunnelHealth* self,
                                 std::shared_ptr<Record> record);
  static Task<bool> stillCarries(HomeContext* ctx, OwnerCheck isCurrent);
  static Task<bool> deviceHasNetwork(HomeContext* ctx, HomeTunnelHealth* self, std::string by);

  HomeContext& ctx_;
  std::unique_ptr<TunnelHealthWatchdog> watchdog_;
  OfflineSpareClock offlineSpare_;
};

}  // namespace quelvo

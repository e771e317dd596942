#pragma once
// The one tunnel engine of this desktop: it hands the session, the profile text and the settings to
// the privileged daemon and reads its answers back as ConnectResult, stop verdicts and
// TunnelStatus.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "services/my_vpn/daemon_reply.h"
#include "services/my_vpn/engine_hooks.h"
#include "services/my_vpn/linux_app_routes.h"
#include "services/my_vpn/vpn_protocol.h"

namespace quelvo {

// A status reply younger than this is reused by every engine.
constexpr auto kDaemonStatusCacheLife = std::chrono::milliseconds(700);

class LinuxDaemonVPNProtocol : public VPNProtocol,
                               public std::enable_shared_from_this<LinuxDaemonVPNProtocol> {
 public:
  static std::shared_ptr<LinuxDaemonVPNProtocol> create(VPNProtocolType type);

  VPNProtocolType type() const override { return type_; }
  Task<ConnectResult> connect(std::string configText) override;
  Task<bool> disconnect(std::string source = "app") override;
  Task<TunnelStatus> status() override;
  // The daemon's own tunnel state whatever protocol it runs: what confirms a stop.
  Task<TunnelStatus> tunnelState();

  const std::optional<std::string>& serviceId() const { return serviceId_; }
  void setServiceId(std::optional<std::string> id) { serviceId_ = std::move(id); }
  // Kept with the service id; the engine sets them before every connect.
  const AppRoutes& appRoutes() const { return appRoutes_; }
  void setAppRoutes(AppRoutes routes) { appRoutes_ = std::move(routes); }
  uint64_t attemptCounter() const { return attemptCounter_; }
  const BlockNoticePtr& pendingBlockNotice() const { return pendingBlockNotice_; }

  // Reads "protocols.list"; true when the offer changed.
  static Task<bool> refreshDaemonProtocols();
  // Whether the last list offered the premium protocol.
  static bool daemonOffers();
  static const std::map<std::string, bool>& daemonAvailability();
  static const std::optional<std::string>& lastProtocolsError();
  static bool protocolsChecked();
  static void clearStatusCache();
  // Back to a fresh process: no cached status, no protocol list.
  static void resetProcessStateForTesting();

  // The daemon's status reply as this engine's status.
  static TunnelStatus statusFromReply(const DaemonReply& reply, VPNProtocolType engineType);
  static TunnelStatus stateFromReply(const DaemonReply& reply);
  // A refused "connect" as a start result.
  static ConnectResult resultForRefusal(const DaemonReply& reply);
  // Why a premium start could not hand the session over, from the daemon's "version" reply.
  static ConnectResult resultForSessionFailure(const DaemonReply& versionReply);

 private:
  explicit LinuxDaemonVPNProtocol(VPNProtocolType type) : type_(type) {}
  void retirePendingBlockNotice();

  VPNProtocolType type_;
  uint64_t attemptCounter_ = 0;
  BlockNoticePtr pendingBlockNotice_;
  std::optional<std::string> serviceId_;
  AppRoutes appRoutes_;
};

}  // namespace quelvo

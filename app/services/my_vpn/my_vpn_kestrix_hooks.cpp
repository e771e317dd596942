// The premium protocol's hooks outside the connect road: a changed start setting reaches the
// running tunnel, a dead premium tunnel gets a fresh profile before it is reconnected.
#include "models/wire_name_table.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"

namespace quelvo {

std::string toString(KestrixSettingApply apply) {
  static constexpr MemberNames<3> kNames{"noTunnel", "reconnected", "nextConnect"};
  return memberText("KestrixSettingApply", kNames, apply, "nextConnect");
}

// Reconnects only when a tunnel is fully connected, is not split and has a known service id. A
// tunnel that is down or going down gives noTunnel; the remaining states, connecting and unknown
// among them, leave the setting for the next connect.
Task<KestrixSettingApply> MyVPN::applyKestrixStartSetting(KestrixStartSettingArgs args) {
  if (!args.kestrixActive) co_return KestrixSettingApply::noTunnel;
  TunnelStatus status;
  if (args.readStatus) {
    Task<TunnelStatus> reading = args.readStatus();
    status = co_await reading;
  } else {
    StatusArgs statusArgs;
    statusArgs.preserveUnknown = true;
    Task<TunnelStatus> reading = MyVPN::status(statusArgs);
    status = co_await reading;
  }
  if (status == TunnelStatus::disconnected || status == TunnelStatus::disconnecting) {
    co_return KestrixSettingApply::noTunnel;
  }
  // Read after the status await, so the checks below see the state as it is now and not as it was
  // when the call began.
  const MyVpnState& s = state();
  if (status != TunnelStatus::connected || s.splitTunnelActive || !s.activeServiceId) {
    co_return KestrixSettingApply::nextConnect;
  }
  // Copied out because the controller's active service id may change while the reconnect is
  // awaited.
  const std::string serviceId = *s.activeServiceId;
  bool reconnected = false;
  if (args.reconnect) {
    Task<bool> reconnecting = args.reconnect(serviceId);
    reconnected = co_await reconnecting;
  } else {
    Task<bool> reconnecting = myVpnNeighbours().reconnectIfActive(serviceId, false);
    reconnected = co_await reconnecting;
  }
  // A reconnect that reports false is not an error here: the setting is then left to the next
  // connect.
  co_return reconnected ? KestrixSettingApply::reconnected : KestrixSettingApply::nextConnect;
}

// True means the replacing enrolment succeeded. Otherwise the cached profile is dropped before
// false is returned. The currency test guards only that invalidation, not the enrolment.
Task<bool> MyVPN::prepareKestrixRecovery(std::string serviceId, std::function<bool()> isCurrent) {
  Task<bool> enrolling = KestrixVPNProtocol::preEnrollReplacing(serviceId);
  if (co_await enrolling) co_return true;
  Task<void> invalidating = KestrixProfileCache::invalidate(serviceId, std::move(isCurrent));
  co_await invalidating;
  co_return false;
}

Task<bool> MyVPN::resumeKestrixRenewal() {
  // Nothing to resume: no renewal is ever left pending on this desktop.
  (void)MyAPI::captureAccountRequestScope();
  co_return false;
}

}  // namespace quelvo

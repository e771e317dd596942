// Switch and check holds: the app gate of the reconnect hold around a switch of a live tunnel, and
// the wait for a tunnel to come up before a hold is let go. The native hold of other platforms is
// never granted here, so its settle and orphan watch have nothing to act on and are not built.
#include <exception>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/switch_hold.h"

namespace quelvo {

namespace {

constexpr Logger kMyVpnHoldsLog("MyVPN");

Task<TunnelStatus> statusKeepingUnknown() {
  StatusArgs args;
  args.preserveUnknown = true;
  return MyVPN::status(std::move(args));
}

Task<SwitchHoldPtr> takeHold(bool appGateFallback) {
  auto hold = std::make_shared<SwitchHold>();
  hold->engine = MyVPN::state()._activeEngine;
  try {
    Task<TunnelStatus> reading = statusKeepingUnknown();
    const TunnelStatus status = co_await reading;
    const bool live = status == TunnelStatus::connected || status == TunnelStatus::connecting;
    if (live && appGateFallback) hold->appGate = ReconnectHold::openAppGate();
  } catch (const std::exception& e) {
    kMyVpnHoldsLog.debug("switch hold not armed: {}", e.what());
  }
  co_return hold;
}

}  // namespace

Task<bool> SwitchHold::rearm(bool) { return readyTask(false); }

Task<void> SwitchHold::finish(bool owned) {
  if (finished) return readyTask();
  finished = true;
  return MyVPN::_finishSwitchHold(*this, owned);
}

Task<SwitchHoldPtr> MyVPN::holdForSwitch(const ActiveService&, std::optional<VPNProtocolType>,
                                         SwitchHoldArgs args) {
  // The service, the protocol and the other switches shape a native hold's plan elsewhere.
  return takeHold(args.appGateFallback);
}

Task<SwitchHoldPtr> MyVPN::holdForCheck(const ActiveService& service,
                                        std::optional<VPNProtocolType> protocol) {
  SwitchHoldArgs args;
  args.userInitiated = false;
  args.preEnrolled = true;
  args.appGateFallback = false;
  return holdForSwitch(service, protocol, args);
}

Task<void> MyVPN::_finishSwitchHold(SwitchHold& hold, bool) {
  // Closing a token that is no longer the live gate leaves the newer gate alone.
  if (hold.appGate) ReconnectHold::closeAppGate(*hold.appGate);
  return readyTask();
}

Task<void> MyVPN::endCheckHold(SwitchHoldPtr hold) {
  if (!hold || !hold->appGate) return readyTask();
  try {
    ReconnectHold::closeAppGate(*hold->appGate);
  } catch (const std::exception& e) {
    kMyVpnHoldsLog.debug("check hold not released cleanly: {}", e.what());
    ReconnectHold::releaseAll();
  }
  return readyTask();
}

Task<bool> MyVPN::_awaitConnectedForHold() {
  const MonoTime deadline = scheduler().now() + kReconnectHoldSettle;
  while (true) {
    Task<TunnelStatus> reading = statusKeepingUnknown();
    const TunnelStatus status = co_await reading;
    if (status == TunnelStatus::connected) co_return true;
    if (status == TunnelStatus::disconnected || scheduler().now() >= deadline) co_return false;
    co_await sleep(kHoldConnectedPoll);
  }
}

}  // namespace quelvo

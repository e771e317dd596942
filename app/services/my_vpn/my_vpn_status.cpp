// The tunnel status as the whole client sees it: a sweep over engines of several types (the daemon
// reports its one tunnel only through the engine of that tunnel's type), adopting the engine that
// found a live tunnel when none is held; the live description for traces; the bounded wait for a
// stopped tunnel.
#include <algorithm>

#include "foundation/log.h"
#include "services/my_vpn/bounded_tunnel_read.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"

namespace quelvo {

namespace {

using T = VPNProtocolType;

bool supported(T type) { return VPNProtocolFactory::isProtocolSupportedOnCurrentPlatform(type); }

bool myVpnStatusIsLive(TunnelStatus status) {
  return status == TunnelStatus::connected || status == TunnelStatus::connecting ||
         status == TunnelStatus::disconnecting;
}

// The limit holds in test mode too: a silent daemon must never hang a caller, tests included.
Task<TunnelStatus> probe(VpnEnginePtr engine) {
  std::optional<TunnelStatus> answer;
  try {
    Task<TunnelStatus> asking = engine->status();
    Task<std::optional<TunnelStatus>> bounded = withTimeout(asking, kStatusProbeBudget);
    answer = co_await bounded;
  } catch (const std::exception& e) {
    MyVPN::trace(std::string("status: ") + std::string(memberName(engine->type())) +
                 " failed: " + e.what());
    co_return TunnelStatus::unknown;
  }
  if (!answer) {
    MyVPN::trace("status: " + std::string(memberName(engine->type())) + " silent for " +
                 std::to_string(kStatusProbeBudget.count()) + "s");
    co_return TunnelStatus::unknown;
  }
  co_return *answer;
}

}  // namespace

const std::vector<T>& MyVPN::_statusProbeOrder() {
  static const std::vector<T> order{T::quelvo,       T::wireguard, T::openvpn,    T::vless,
                                    T::vlessXhttp,   T::xray,      T::v2ray,      T::outlineVpn,
                                    T::shadowsocks,  T::socks5,    T::ikev2Ipsec, T::hysteria,
                                    T::quelvoKestrix};
  return order;
}

Task<TunnelStatus> MyVPN::status(StatusArgs args) {
  const TunnelOwnership owner = TunnelOwnership::capture(args.isCurrent);
  if (!owner.current()) co_return TunnelStatus::unknown;
  const std::shared_ptr<MyVpnState> self = owner.instance;

  std::vector<T> types;
  auto add = [&types](T type) {
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
  };
  if (self->_activeEngine) add(self->_activeEngine->type());
  add(self->_selectedProtocol);
  for (T type : _statusProbeOrder()) add(type);

  bool sawDisconnected = false, sawUnknown = false, premiumUnknown = false;
  for (T type : types) {
    if (!owner.current()) co_return TunnelStatus::unknown;
    const VpnEnginePtr held = self->_activeEngine;
    VpnEnginePtr engine;
    if (held && held->type() == type) {
      engine = held;
    } else if (supported(type)) {
      engine = LinuxDaemonVPNProtocol::create(type);
    } else {
      continue;
    }
    const TunnelStatus answer = co_await probe(engine);
    if (!owner.current()) co_return TunnelStatus::unknown;
    if (answer == TunnelStatus::disconnected) {
      sawDisconnected = true;
    } else if (answer == TunnelStatus::unknown) {
      sawUnknown = true;
      if (type == T::quelvoKestrix && engine == held) premiumUnknown = true;
    } else if (myVpnStatusIsLive(answer)) {
      if (!self->_activeEngine) {
        self->_activeEngine = engine;
        if (!self->protocolChosenByCustomer) self->_selectedProtocol = type;
      }
      if (answer == TunnelStatus::connected && self->_pendingConnectedServiceId &&
          self->_pendingConnectedServiceId == self->activeServiceId) {
        std::string serviceId = *self->_pendingConnectedServiceId;
        self->_pendingConnectedServiceId.reset();
        try {
          spawn(myVpnNeighbours().recordConnected(std::move(serviceId)), "record connected");
          myVpnNeighbours().pushPermissionOnVpnConnected(true);
        } catch (const std::exception& e) {
          trace(std::string("status: connected record failed: ") + e.what());
        }
      }
      co_return answer;
    }
  }
  if (premiumUnknown) co_return TunnelStatus::unknown;
  if (args.preserveUnknown && (!sawDisconnected || sawUnknown)) co_return TunnelStatus::unknown;
  co_return TunnelStatus::disconnected;
}

Task<std::string> MyVPN::liveProbe(TunnelTest isCurrent) {
  const TunnelOwnership owner = TunnelOwnership::capture(std::move(isCurrent));
  std::string entries;
  for (T type : _statusProbeOrder()) {
    if (!owner.strictlyCurrent()) co_return "superseded";
    if (!supported(type)) continue;
    const TunnelStatus answer = co_await probe(LinuxDaemonVPNProtocol::create(type));
    if (!owner.strictlyCurrent()) co_return "superseded";
    if (answer == TunnelStatus::disconnected) continue;
    if (!entries.empty()) entries += ",";
    entries += std::string(memberName(type)) + "=" + std::string(tunnelStatusMemberName(answer));
  }
  co_return entries.empty() ? std::string("none") : entries;
}

Task<TunnelStatus> MyVPN::_ownedDisconnectStatus(VpnEnginePtr engine) {
  if (!engine) return readyTask(TunnelStatus::unknown);
  return boundedTunnelRead([engine] { return engine->tunnelState(); });
}

Task<bool> MyVPN::waitUntilDisconnected(Duration limit, TunnelTest isCurrent,
                                        VpnEnginePtr stoppedHandler) {
  const MonoTime deadline = scheduler().now() + limit;
  auto probeOnce = [&]() -> Task<TunnelStatus> {
    if (stoppedHandler) return _ownedDisconnectStatus(stoppedHandler);
    StatusArgs args;
    args.isCurrent = isCurrent;
    args.preserveUnknown = true;
    return status(std::move(args));
  };
  while (scheduler().now() < deadline) {
    if (!tunnelTestAnswersTrue(isCurrent)) co_return false;
    Task<TunnelStatus> probing = probeOnce();
    const TunnelStatus seen = co_await probing;
    if (!tunnelTestAnswersTrue(isCurrent)) co_return false;
    if (seen == TunnelStatus::disconnected) co_return tunnelTestAnswersTrue(isCurrent);
    co_await sleep(kStopPollInterval);
  }
  if (!tunnelTestAnswersTrue(isCurrent)) co_return false;
  Task<TunnelStatus> probing = probeOnce();
  const TunnelStatus last = co_await probing;
  if (!tunnelTestAnswersTrue(isCurrent)) co_return false;
  if (last != TunnelStatus::disconnected) {
    Task<std::string> describing = liveProbe(isCurrent);
    const std::string live = co_await describing;
    if (!tunnelTestAnswersTrue(isCurrent)) co_return false;
    trace("waitUntilDisconnected: gave up, live: " + live);
  }
  co_return last == TunnelStatus::disconnected;
}

}  // namespace quelvo

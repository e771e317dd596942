// Taking over the tunnel the daemon kept while the client was closed, and following a service
// that the backend moved to another node or address family.
#include "channels/app_lifecycle.h"
#include "channels/plugin_registry.h"
#include "foundation/cancellation.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/kestrix_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/reconnect_hold.h"
#include "services/my_vpn/kestrix/kestrix_profile_cache.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/my_vpn_follow_up.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "services/my_vpn/protocols/kestrix_vpn_protocol.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/watches/server_family_watch.h"
#include "services/my_vpn/watches/server_node_watch.h"
#include "services/prefs/prefs.h"

namespace quelvo {
namespace {

std::string tokenOwner() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

bool isLive(TunnelStatus status) {
  return status == TunnelStatus::connected || status == TunnelStatus::connecting ||
         status == TunnelStatus::disconnecting;
}

std::optional<AppLifecycleState> platformLifecycleState() {
  if (auto lifecycle = platformService<AppLifecycle>()) return lifecycle->state();
  return std::nullopt;
}

Task<std::optional<std::string>> runningHost(std::string serviceId) {
  const auto profile = KestrixProfileCache::load(serviceId);
  if (!profile || profile->owner != tokenOwner() || profile->host.empty()) co_return std::nullopt;
  co_return profile->host;
}

std::shared_ptr<ServerFamilyWatch> familyWatch() {
  return std::static_pointer_cast<ServerFamilyWatch>(MyVPN::state()._serverFamilyWatch);
}
std::shared_ptr<ServerNodeWatch> nodeWatch() {
  return std::static_pointer_cast<ServerNodeWatch>(MyVPN::state()._serverNodeWatch);
}

Task<bool> familyChanged(std::string serviceId) {
  MyVPN::trace("server family change on " + serviceId + ": reconnecting");
  Task<bool> reconnecting = myVpnNeighbours().reconnectIfActive(serviceId, true);
  co_return co_await reconnecting;
}

}  // namespace

Task<void> MyVPN::restoreActiveService() {
  const auto self = _instance();
  if (self->activeServiceId || self->splitTunnelActive) co_return;
  const TunnelOwnership ownership = TunnelOwnership::capture();
  const auto owns = [ownership, self] {
    return ownership.revisionsCurrent() && !self->activeServiceId && !self->splitTunnelActive;
  };
  std::optional<std::string> serviceId;
  std::optional<VPNProtocolType> protocol;
  try {
    Prefs* prefs = co_await Prefs::instance();
    if (!prefs || !owns()) co_return;
    serviceId = prefs->getString(kActiveServiceIdKey);
    if (const auto name = prefs->getString(kActiveProtocolKey)) {
      protocol = vpnProtocolTypeFromMemberName(*name);
    }
  } catch (...) {
    rethrowIfCancelled();
    co_return;
  }
  if (!serviceId || !owns()) co_return;
  if (protocol && !self->_activeEngine) self->_selectedProtocol = *protocol;

  StatusArgs args;
  args.preserveUnknown = true;
  args.isCurrent = [owns]() -> std::optional<bool> { return owns(); };
  Task<TunnelStatus> reading = status(args);
  const TunnelStatus found = co_await reading;
  if (!owns()) co_return;

  if (isLive(found)) {
    self->activeServiceId = *serviceId;
    if (protocol) {
      self->_selectedProtocol = *protocol;
      if (!self->_activeEngine || self->_activeEngine->type() != *protocol) {
        if (auto engine = VPNProtocolFactory::createByType(*protocol)) {
          self->_activeEngine = std::move(engine);
        }
      }
    }
    spawn(resumeKestrixRenewal(), "MyVPN::resumeKestrixRenewal");
    if (found == TunnelStatus::connected) {
      spawn(myVpnNeighbours().recordConnected(*serviceId), "VpnConnectionHistory::recordConnected");
      myVpnNeighbours().pushPermissionOnVpnConnected(false);
    }
    self->connectionRevision.setValue(self->connectionRevision.value() + 1);
  } else if (found == TunnelStatus::disconnected) {
    Task<void> forgetting = _rememberActive(std::nullopt, std::nullopt);
    co_await forgetting;
  }
}

Task<bool> MyVPN::reconcileAutoRestoreOnLaunch() { co_return false; }

Task<void> MyVPN::dropAutoRestoreBounded(std::string serviceId) {
  // No automatic restore exists on this desktop: the drop is done at once.
  Task<void> dropping = readyTask();
  Task<bool> bounded = withTimeout(std::move(dropping), kDropAutoRestoreWait);
  if (!co_await bounded) trace("on-demand drop timed out: " + serviceId);
}

Task<bool> MyVPN::followNodeChange(std::string serviceId, std::optional<bool> kestrixActive) {
  const auto self = _instance();
  if (kestrixActive == std::optional<bool>(true) && self->activeServiceId == serviceId) {
    trace("server node change on " + serviceId + ": switching in place");
    Task<bool> switching = KestrixVPNProtocol::switchNodeInPlace(serviceId);
    if (co_await switching) {
      self->connectionRevision.setValue(self->connectionRevision.value() + 1);
      co_return true;
    }
  }
  trace("server node change on " + serviceId + ": reconnecting");
  Task<bool> reconnecting = myVpnNeighbours().reconnectIfActive(serviceId, false);
  co_return co_await reconnecting;
}

Task<bool> MyVPN::_nodeWatchLive(std::string serviceId) {
  const auto self = _instance();
  if (self->splitTunnelActive || self->activeServiceId != serviceId) co_return false;
  StatusArgs args;
  args.preserveUnknown = true;
  Task<TunnelStatus> reading = status(args);
  const TunnelStatus found = co_await reading;
  co_return self->activeServiceId == serviceId &&
      (found == TunnelStatus::connected || found == TunnelStatus::connecting);
}

void MyVPN::installServerFamilyWatch() {
  auto& s = state();
  if (s._serverFamilyWatch) return;
  s._serverFamilyWatch = std::make_shared<ServerFamilyWatch>(&familyChanged);
  if (!s._serverNodeWatch) {
    ServerNodeWatchParts parts;
    parts.revision = [](std::string serviceId, KestrixNodeRevisionArgs args) {
      return KestrixApi::kestrixNodeRevision(std::move(serviceId), args);
    };
    parts.follow = [](std::string serviceId) { return followNodeChange(std::move(serviceId)); };
    parts.live = [](std::string serviceId) { return _nodeWatchLive(std::move(serviceId)); };
    parts.idle = [](std::string serviceId) {
      return KestrixProfileCache::invalidate(std::move(serviceId));
    };
    parts.owner = &tokenOwner;
    parts.runningHost = &runningHost;
    parts.lifecycle = &platformLifecycleState;
    parts.holdingAppTraffic = &ReconnectHold::holdingAppTraffic;
    s._serverNodeWatch = std::make_shared<ServerNodeWatch>(std::move(parts));
  }
  ActiveServicesApi::setActiveServicesObserver([](const ActiveServiceList& services) {
    const MyVpnState& now = state();
    if (now.splitTunnelActive) return;
    if (auto family = familyWatch()) {
      spawn(family->observe(now.activeServiceId, services), "ServerFamilyWatch::observe");
    }
    if (auto node = nodeWatch())
      spawn(node->observe(now.activeServiceId), "ServerNodeWatch::observe");
  });
}

void noteServerWatchesConnected(const ActiveService& service, bool splitTunnelActive) {
  if (auto family = familyWatch()) family->noteConnected(service);
  if (splitTunnelActive) return;
  if (auto node = nodeWatch())
    spawn(node->noteConnected(service.id), "ServerNodeWatch::noteConnected");
}

void installMyVpnFollowUp() {
  auto& connect = myVpnConnectNeighbours();
  connect.serverWatchesNoteConnected.install(&noteServerWatchesConnected);
  connect.capturePolicyRecovery.install([](std::string serviceId, std::function<bool()> owns) {
    auto capture = std::make_shared<const KestrixPolicyRecoveryCapture>(
        KestrixVPNProtocol::capturePolicyRecovery(std::move(serviceId), std::move(owns)));
    return std::function<bool()>([capture] { return capture->isCurrent(); });
  });
}

}  // namespace quelvo

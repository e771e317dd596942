/*
 * Connects the tunnel controller to the services around it, in both directions. Outgoing calls go
 * through one process-wide table of replaceable functions, filled with defaults on first use.
 * Incoming calls arrive through the start-up and session seams, which installMyVpn fills with the
 * controller's own functions. Until that install has run, those seams do not lead to the
 * controller.
 */
#include "services/my_vpn/my_vpn_neighbours.h"

#include "services/my_api/my_api.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/stores/vpn_connection_history.h"
#include "services/my_vpn/stores/vpn_desired_state.h"
#include "services/notifications/push_permission_gate.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

MyVpnNeighbours MyVpnNeighbours::defaults() {
  MyVpnNeighbours n;
  n.installServerFamilyWatch = [] { MyVPN::installServerFamilyWatch(); };
  n.reconnectIfActive = [](std::string serviceId, bool preserveLiveKestrix) {
    ReconnectArgs args;
    args.preserveLiveKestrix = preserveLiveKestrix;
    return MyVPN::reconnectIfActive(std::move(serviceId), std::move(args));
  };
  n.recordConnected = [](std::string serviceId) {
    return VpnConnectionHistory::instance().recordConnected(std::move(serviceId));
  };
  n.pushPermissionOnVpnConnected = [](bool fresh) {
    // Spawned and not awaited, so the permission step can't hold up the connect that triggers it.
    spawn(PushPermissionGate::instance().onVpnConnected(fresh), "push permission");
  };
  n.autofixRecordDisconnected = [](const std::optional<std::string>&) {};
  n.disconnected = [](std::string protocol, std::optional<std::string> serviceId,
                      DisconnectSource source, bool split) {
    return ConnectionEvents::disconnected(std::move(protocol), std::move(serviceId), source, split);
  };
  n.forgetDesiredState = [](std::string reason) {
    return VpnDesiredState::forget(std::move(reason));
  };
  return n;
}

// Returns a mutable reference to the one shared table, so replacing a member affects every later
// caller.
MyVpnNeighbours& myVpnNeighbours() {
  static MyVpnNeighbours neighbours = MyVpnNeighbours::defaults();
  return neighbours;
}

namespace {

Task<TunnelStatus> engineStatus() { return MyVPN::status(); }

Task<bool> engineDisconnect(std::string source) {
  DisconnectArgs args;
  // A wire name that isn't recognised is treated as a stop by the app, so the disconnect still
  // goes ahead.
  args.source = disconnect_source::fromWire(source).value_or(DisconnectSource::app);
  return MyVPN::disconnect(std::move(args));
}

}  // namespace

void installMyVpn() {
  startupSeams().loadPreferredProtocol.install(&MyVPN::loadPreferredProtocol);
  auto& session = MyAPI::sessionSeams();
  session.engineStatus = &engineStatus;
  session.engineDisconnect = &engineDisconnect;
  session.dropAutoRestoreBounded = &MyVPN::dropAutoRestoreBounded;
}

}  // namespace quelvo

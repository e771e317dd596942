#pragma once
// What the tunnel controller tells its neighbours. Each is a replaceable function; the defaults
// reach the neighbour where it exists and do nothing where it is not built yet (the server watches,
// the push-permission gate, the automatic fixer).
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/scoped_slot.h"

namespace quelvo {

struct MyVpnNeighbours {
  // installServerFamilyWatch: the server family and node watches, installed once.
  std::function<void()> installServerFamilyWatch;
  // VpnConnectionHistory::recordConnected.
  std::function<Task<void>(std::string serviceId)> recordConnected;
  // PushPermissionGate::onVpnConnected.
  std::function<void(bool fresh)> pushPermissionOnVpnConnected;
  // AutofixTrigger::recordDisconnected.
  std::function<void(const std::optional<std::string>& serviceId)> autofixRecordDisconnected;
  // ConnectionEvents::disconnected.
  std::function<Task<void>(std::string protocol, std::optional<std::string> serviceId,
                           DisconnectSource source, bool split)>
      disconnected;
  // MyVPN::reconnectIfActive (service id, preserveLiveKestrix), other defaults.
  std::function<Task<bool>(std::string serviceId, bool preserveLiveKestrix)> reconnectIfActive;
  // VpnDesiredState::forget.
  std::function<Task<bool>(std::string reason)> forgetDesiredState;

  static MyVpnNeighbours defaults();
};

MyVpnNeighbours& myVpnNeighbours();

// Restores the defaults when it ends (tests change single members in between).
using ScopedMyVpnNeighbours = ScopedSlot<MyVpnNeighbours, myVpnNeighbours>;

// Puts MyVPN behind the start-up's preferred-protocol step and the session's engine seams.
void installMyVpn();

}  // namespace quelvo

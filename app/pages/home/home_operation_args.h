#pragma once
// The named arguments of the main control's operations (connect, stop and the two waits).
#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/scheduler.h"
#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "services/my_vpn/disconnect_source.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

using OwnerCheck = std::function<bool()>;
// Receives a number the operation took (an engine generation or a home operation number).
using AdoptNumber = std::function<void(int64_t)>;
// Receives a cancel action and the test that it still has something to cancel.
using OnPendingAttempt = std::function<void(std::function<void()>, std::function<bool()>)>;

struct HomeConnectArgs {
  ActiveServicePtr service;  // none: the selected service, refreshed
  std::optional<VPNProtocolType> protocol;
  bool userInitiated = false;
  bool silent = false;
  OwnerCheck isCurrent;
  OwnerCheck ownerCurrent;
  AdoptNumber onOwnIntent;
  AdoptNumber onOwnOperation;
  OnPendingAttempt onPendingAttempt;
};

struct HomeDisconnectArgs {
  DisconnectSource source = DisconnectSource::user;
  ConditionalStop capturedStop;
  OwnerCheck isCurrent;
  bool keepReconnectHold = false;
  AdoptNumber onOwnIntent;
  AdoptNumber onOwnOperation;
};

struct ConnectionWaitArgs {
  std::optional<Duration> timeout;
  ConditionalStop capturedStop;
  OwnerCheck isCurrent;
  OwnerCheck ownerCurrent;
  AdoptNumber onOwnIntent;
  AdoptNumber onOwnOperation;
  OnPendingAttempt onPendingAttempt;
};

struct DisconnectionWaitArgs {
  OwnerCheck isCurrent;
  bool keepReconnectHold = false;
  AdoptNumber onOwnIntent;
  bool stopped = false;
  bool throwOnUnconfirmed = false;
};

struct ProtocolSwitchArgs {
  std::optional<std::string> by;  // none: "user" for a customer's choice, else "auto"
  ConditionalStop capturedStop;
  bool customerChoice = true;
  OwnerCheck isCurrent;
  OwnerCheck ownerCurrent;
  AdoptNumber onOwnIntent;
  AdoptNumber onOwnOperation;
  AdoptNumber onOwnSwitch;
  std::function<void(VPNProtocolType)> onOwnProtocol;
  OnPendingAttempt onPendingAttempt;
};

// Absent checks hold.
inline bool holds(const OwnerCheck& check) { return !check || check(); }

}  // namespace quelvo

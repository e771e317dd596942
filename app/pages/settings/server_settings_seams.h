#pragma once
// What the server settings page reaches outside itself, one seam each, named as the neighbour is:
// the restart calls, the reconnect after a finished restart, the free tariff page. Tests `replace`
// a seam (null puts the default back).
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "services/vpn_restart/vpn_restart.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

struct ServerSettingsSeams : SeamTable {
  Seam<Task<RestartStartResult>(std::string)> restartService;
  Seam<Task<std::optional<RestartStatus>>(std::string)> getRestartStatus;
  // Reconnects a live tunnel of the service: at most 3 attempts, 2 s apart.
  Seam<Task<bool>(std::string)> reconnectIfActive;
  // The protocols-and-ports row (row 16); inert until the protocol ports module installs it.
  Seam<Widget(ActiveServicePtr)> protocolPortsEntry;
  // IncomingSpeedLimits::refresh, for a guest's page (inert until the limits exist here).
  Seam<void()> refreshIncomingSpeedLimits;
  // The free tariff page at a placement (the start-up's freeVpnPage).
  Seam<Widget(const std::string&)> freeVpnPage;

  ServerSettingsSeams();

  static void resetForTest();
};

ServerSettingsSeams& serverSettingsSeams();

}  // namespace quelvo

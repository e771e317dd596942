#pragma once
// The assistant's neighbours that its module cannot include or that are not built yet: the sign-in
// page (a screen, installed by the composition), the tunnel's status read and the connection check
// run before the help prompt (an empty report until the check installs itself). Tests replace
// single seams.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/vpn_protocol_type.h"
#include "services/my_vpn/tunnel_status.h"
#include "utils/seam.h"
#include "widgets/element.h"

namespace quelvo {

// What home's live protocol switch hands back while it runs: its ownership test and the
// cancellation of the connect it leaves pending.
struct OskelProtocolSwitchArgs {
  std::function<bool()> originIsCurrent;
  std::function<void(std::function<bool()>)> onOwnershipCaptured;
  std::function<void(std::function<void()>)> onPendingCancellationCaptured;
};

struct OskelSeams {
  // LoginPage for the panel's sign-in button (none: nothing is pushed).
  Seam<Widget()> loginPage;
  // The page of an assistant screen ("transactions", "support", ...), installed by the
  // composition; none for a screen this program does not open.
  Seam<Widget(std::string screen)> screenPage;
  // MyVPN::status with preserveUnknown.
  Seam<Task<TunnelStatus>()> vpnStatus;
  // The plain-text report of a connection check (ConnectionCheck::run and buildSupportReport);
  // throws when the check fails.
  Seam<Task<std::string>()> connectionCheckReport;
  // Home's selected service and its live protocol switch (none and false while home is absent).
  Seam<std::optional<std::string>()> selectedServiceId;
  Seam<Task<bool>(ActiveService service, VPNProtocolType protocol, OskelProtocolSwitchArgs args)>
      switchProtocol;

  OskelSeams();
  OskelSeams(const OskelSeams&) = delete;
  OskelSeams& operator=(const OskelSeams&) = delete;
  static void resetForTest();
};

OskelSeams& oskelSeams();

}  // namespace quelvo

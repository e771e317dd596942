#pragma once
// The assistant's neighbours that its module cannot include or that are not built yet: the location
// split editor's loads, the tunnel's status read and the connection check run before the help
// prompt (an empty report until the check installs itself). Tests replace single seams.
#include <any>
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/vpn_package_model.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/tunnel_status.h"
#include "services/page_route_args.h"
#include "utils/app_routes.h"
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

struct OskelSeams : SeamTable {
  // What the location split editor opens with, from its loads, each made while the test holds:
  // empty when the test failed at a step (or without an editor); throws when a load fails.
  Seam<Task<std::any>(AccountRequestScope scope, std::function<bool()> isCurrent)>
      locationSplitLoad;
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
  static void resetForTest();
};

OskelSeams& oskelSeams();

}  // namespace quelvo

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

// The purchase page preset to one package of the catalogue.
struct OskelPurchasePreset {
  VpnPackage package;
  std::string countryId;
  std::string cityId;
  std::optional<int> termMonths;
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
};

// Each screen's page is registered (by the composition) under the screen's name, and opens with
// the screen, the account the card acted for and the navigation test (the workspace, that
// account and the conversation unchanged), with what the card found for it.
struct OskelScreenArgs {
  std::string screen;
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  std::function<bool()> isCurrent;
  ActiveServicePtr service;                   // "services": the one listed service
  std::optional<OskelPurchasePreset> preset;  // "catalog" of a package: the purchase it presets
  std::any loaded;                            // "location_split": the editor's loads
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

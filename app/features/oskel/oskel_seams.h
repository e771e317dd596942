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
#include "models/vpn_package_model.h"
#include "models/vpn_protocol_type.h"
#include "services/my_api/account_request_scope.h"
#include "services/my_api/my_api.h"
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

// What a screen's page is opened with: the screen, the account the card acted for and the
// navigation test (the workspace, that account and the conversation unchanged).
struct OskelScreenArgs {
  std::string screen;
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  std::function<bool()> isCurrent;
};

// The purchase page preset to one package of the catalogue.
struct OskelPurchasePreset {
  VpnPackage package;
  std::string countryId;
  std::string cityId;
  std::optional<int> termMonths;
  AccountRequestScope scope = MyAPI::captureAccountRequestScope();
};

struct OskelSeams {
  // LoginPage for the panel's sign-in button (none: nothing is pushed).
  Seam<Widget()> loginPage;
  // The page of an assistant screen ("transactions", "support", ...), installed by the
  // composition; none for a screen this program does not open.
  Seam<Widget(OskelScreenArgs args)> screenPage;
  // The settings page of one listed service.
  Seam<Widget(ActiveServicePtr service)> servicePage;
  // The purchase page preset to a package.
  Seam<Widget(OskelPurchasePreset preset)> purchasePage;
  // The location split editor built from its loads, each made while the test holds: none when
  // the test failed at a step; throws when a load fails.
  Seam<Task<Widget>(AccountRequestScope scope, std::function<bool()> isCurrent)> locationSplitPage;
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

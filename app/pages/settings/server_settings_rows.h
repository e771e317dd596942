#pragma once
// Which rows and operations the server settings page of a service shows: one pure function of the
// service and the page's state. The view maps each row to its builder.
#include <string>
#include <variant>
#include <vector>

#include "models/active_service.h"

namespace quelvo {

// The page's closing value: none, true, or a text ("location_changed", "ip_family_changed").
using ServiceSettingsResult = std::variant<std::monostate, bool, std::string>;

// The stronger of the two (true 3, "location_changed" 2, "ip_family_changed" 1, else 0):
// incoming when it outranks current, else current when it ranks above 0, else none.
ServiceSettingsResult mergeServiceSettingsResult(const ServiceSettingsResult& current,
                                                 const ServiceSettingsResult& incoming);

enum class ServerSettingsRow {
  placeLine = 1,
  externalBadge,
  sharedBadge,
  serviceId,
  ipv4,
  ipv6,
  status,
  operationPanel,
  splitExitPanel,
  shareLoadCard,
  corporatePolicy,
  corporateSpeedLimit,
  locationSplit,
  entryCityPicker,
  ipFamily,
  protocolPorts,
  shareRow,
  guestBanner,
  sharedSplitNotice,
  sharedUpgrade,
  protocolFiles,
  deleteExternal,
  operationError,
  redeployError,
  redeployStatus,
  operations,
  deleteVpnBottom,
};

enum class ServerSettingsOperation {
  changeLocation,
  changeIp,
  changeIpCooldown,
  restart,
  quickRedeploy,
  reinstall,
  deleteVpn,
};

// The page state the rules read; the operations that set them fill them in.
struct ServerSettingsFacts {
  std::optional<bool> ipv6Enabled;  // as the IP family section last reported
  bool hasShareLoad = false;
  bool showOperationPanel = false;
  bool corporateSpeedLimit = false;
  bool autoPairExitWithEntryRow = false;
  bool operationError = false;
  bool redeployError = false;
  bool redeployPhase = false;
  bool canChangeLocation = false;
  bool canChangeIp = false;
  bool changeIpCooldown = false;
};

struct ServerSettingsLayout {
  std::vector<ServerSettingsRow> rows;
  std::vector<ServerSettingsOperation> operations;  // inside the operations row
};

ServerSettingsLayout serverSettingsLayout(const ActiveService& service,
                                          const ServerSettingsFacts& facts);

}  // namespace quelvo

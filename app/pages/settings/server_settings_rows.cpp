/*
 * Decides what the server settings page shows and folds the results reported to it into one. The
 * layout function reads the service and the page's facts and appends rows in the order of its add
 * calls, so moving a call moves the row in the list. It keeps no state between calls. Operations
 * are collected under the same manageable flag that adds the operations row, so without that row
 * their list stays empty. The merge function leans on a private ranking to keep the stronger
 * result.
 */
#include "pages/settings/server_settings_rows.h"

namespace quelvo {
namespace {

int rank(const ServiceSettingsResult& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? 3 : 0;
  if (const std::string* text = std::get_if<std::string>(&value)) {
    if (*text == "location_changed") return 2;
    if (*text == "ip_family_changed") return 1;
  }
  return 0;
}

}  // namespace

ServiceSettingsResult mergeServiceSettingsResult(const ServiceSettingsResult& current,
                                                 const ServiceSettingsResult& incoming) {
  // Strictly greater, so a tie keeps current: "ip_family_changed" (1) gives way to
  // "location_changed" (2), but a second "location_changed" does not replace the first.
  if (rank(incoming) > rank(current)) return incoming;
  if (rank(current) > 0) return current;
  // Both rank 0 here, so false or an unknown text ends as none instead of being passed on.
  return std::monostate{};
}

ServerSettingsLayout serverSettingsLayout(const ActiveService& s, const ServerSettingsFacts& f) {
  using R = ServerSettingsRow;
  using O = ServerSettingsOperation;
  const bool manageable = s.canManageInQuelvo();
  const bool shared = s.isSharedVpn();
  const bool external = s.isExternal();
  const bool guest = s.isGuest();
  const bool corporate = s.isCorporate();
  const bool pureGuest = guest && !corporate;
  const bool hasId = !s.id.empty();

  ServerSettingsLayout out;
  auto add = [&](bool when, R row) {
    if (when) out.rows.push_back(row);
  };
  add(true, R::placeLine);
  add(external, R::externalBadge);
  add(shared, R::sharedBadge);
  add(!external, R::serviceId);
  add(!external, R::ipv4);
  // An unset optional differs from false, so the row shows until a report of false hides it.
  add(f.ipv6Enabled != false, R::ipv6);
  add(true, R::status);
  add(f.showOperationPanel, R::operationPanel);
  add(!s.operation && s.splitExit && manageable, R::splitExitPanel);
  add(f.hasShareLoad && manageable, R::shareLoadCard);
  add(corporate, R::corporatePolicy);
  add(corporate && f.corporateSpeedLimit, R::corporateSpeedLimit);
  add(hasId && manageable, R::locationSplit);
  add(hasId && manageable && !s.isFree() && !s.isGuestTest() && !f.autoPairExitWithEntryRow,
      R::entryCityPicker);
  add(hasId && manageable, R::ipFamily);
  add(hasId && manageable, R::protocolPorts);
  add(manageable && !shared, R::shareRow);
  add(pureGuest, R::guestBanner);
  add(hasId && pureGuest, R::sharedSplitNotice);
  add(shared && !guest && !external, R::sharedUpgrade);
  add(!shared && !external, R::protocolFiles);
  add(external, R::deleteExternal);
  add(f.operationError, R::operationError);
  add(f.redeployError, R::redeployError);
  add(f.redeployPhase, R::redeployStatus);
  add(manageable, R::operations);
  // Leaving or cancelling needs the service named: without an id there is nothing to delete.
  add(!manageable && !external && guest && hasId, R::deleteVpnBottom);

  if (manageable) {
    auto op = [&](bool when, O operation) {
      if (when) out.operations.push_back(operation);
    };
    op(f.canChangeLocation, O::changeLocation);
    op(f.canChangeIp, O::changeIp);
    // The cooldown entry needs canChangeIp as well, so it appears just after changeIp and not
    // alone.
    op(f.canChangeIp && f.changeIpCooldown, O::changeIpCooldown);
    op(!shared, O::restart);
    op(!shared, O::quickRedeploy);
    op(!shared, O::reinstall);
    op(!external && hasId, O::deleteVpn);
  }
  return out;
}

}  // namespace quelvo

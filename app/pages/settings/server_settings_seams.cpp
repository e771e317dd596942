/*
 * Wires the server settings page to its outside calls through one table of replaceable functions.
 * The private functions are the defaults that adapt a service call or page route to a seam's
 * signature, and the constructor binds them.
 */
#include "pages/settings/server_settings_seams.h"

#include <memory>

#include "services/my_api/server_restart_api.h"
#include "services/my_vpn/my_vpn.h"
#include "utils/app_routes.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

Task<RestartStartResult> restart(std::string id) {
  return ServerRestartApi::_restartServiceInternal(std::move(id), false);
}
Task<std::optional<RestartStatus>> status(std::string id) {
  return ServerRestartApi::getRestartStatus(std::move(id));
}
Task<bool> serverSettingsReconnect(std::string id) {
  ReconnectArgs args;
  args.maxAttempts = 3;
  args.retryDelay = std::chrono::seconds(2);
  return MyVPN::reconnectIfActive(std::move(id), std::move(args));
}
Widget freeTariff(const std::string& placement) {
  return pages().build(kFreeVpnRoute, FreeVpnPageArgs{placement});
}

}  // namespace

// The two inert defaults can still be called: protocolPortsEntry ignores its service and gives an
// empty Widget, and refreshIncomingSpeedLimits does nothing.
ServerSettingsSeams::ServerSettingsSeams()
    : restartService("MyAPI::restartService", restart),
      getRestartStatus("MyAPI::getRestartStatus", status),
      reconnectIfActive("MyVPN::reconnectIfActive", serverSettingsReconnect),
      protocolPortsEntry("ProtocolPortsEntry", [](ActiveServicePtr) { return Widget(); }),
      refreshIncomingSpeedLimits("IncomingSpeedLimits::refresh", [] {}),
      freeVpnPage("FreeVpnPage", freeTariff) {}

ServerSettingsSeams& serverSettingsSeams() { return processInstance<ServerSettingsSeams>(); }

// Renews the whole table, so replacements made in one test do not reach the next.
void ServerSettingsSeams::resetForTest() { renewProcessInstance<ServerSettingsSeams>(); }

}  // namespace quelvo

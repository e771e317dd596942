/*
 * Wires the tunnel side into the start-up: the daemon protocol refresh and the kill switch sync
 * become hooks, lambdas that hand back what the wrapped call returns, while the remaining parts
 * install themselves through their own functions, called in turn.
 */
#include "services/my_vpn/vpn_startup_seams.h"

#include "services/my_vpn/kestrix/kestrix_install.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "services/my_vpn/stores/engine_stores_install.h"
#include "services/my_vpn/watch/network_watch_startup_seams.h"
#include "services/startup/startup_seams.h"

namespace quelvo {

void installVpnStartupSeams() {
  auto& s = startupSeams();
  s.refreshDaemonProtocols.install([] { return LinuxDaemonVPNProtocol::refreshDaemonProtocols(); });
  s.syncKillSwitchFromNative.install([] { return KillSwitchSettings::syncFromNative(); });
  installEngineStores();
  installMyVpn();
  installKestrixStores();
  installNetworkWatchStartupSeams();
}

}  // namespace quelvo

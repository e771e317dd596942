/*
 * Checks the live tunnel and turns the outcome into the text of a support report. The check runs
 * first, then the network type and the install channel are asked for, one after another. The
 * results and the client version go to buildSupportReport, an unknown version as an empty string.
 */
#include "composition/oskel_connection_report.h"

#include "models/vpn_protocol_type.h"
#include "services/connection_check/connection_check.h"
#include "services/connection_check/connection_probes.h"
#include "services/my_vpn/my_vpn.h"
#include "services/startup/client_identity.h"
#include "services/vpn_diagnostics/vpn_diagnostics.h"

namespace quelvo {
namespace {

Task<TunnelStatus> oskelReportStatus() {
  auto reading = MyVPN::status({.preserveUnknown = true});
  co_return co_await reading;
}

// A missing result and a superseded one both count as no failure; a recorded result with another
// reason than success makes this true.
bool lastConnectFailed() {
  const auto& last = MyVPN::state().lastConnectResult;
  return last && last->reason() != ConnectResultReason::success &&
         last->reason() != ConnectResultReason::superseded;
}

}  // namespace

Task<std::string> oskelConnectionCheckReport() {
  const MyVpnState& vpn = MyVPN::state();
  ConnectionCheckRunArgs args{.connectFailed = lastConnectFailed()};
  // The protocol's name and the service id are read here, before the first suspension, so a change
  // of the VPN state during the check does not alter them. Without an active service the id is
  // empty.
  auto running = ConnectionCheck::run(ConnectionCheck::liveProbes(&oskelReportStatus),
                                      std::string(memberName(vpn._selectedProtocol)),
                                      vpn.activeServiceId.value_or(""), std::move(args));
  const ConnectionCheckRunResult result = co_await running;
  auto detecting = VpnDiagnostics::detectNetworkType();
  const std::string network = co_await detecting;
  auto channel = ConnectionCheck::installChannel();
  const std::string install = co_await channel;
  co_return buildSupportReport(result, ClientIdentity::version().value_or(""), install, network);
}

}  // namespace quelvo

#include "services/my_vpn/service_switch.h"

#include "services/my_vpn/daemon_client.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/switch_hold.h"

namespace quelvo {
namespace {

// The switch's questions, answered by the controller's own rules.
struct MyVpnSwitchController {
  Task<DataOrFailure<ActiveService>> loadServiceConfiguration(ActiveService service,
                                                              VPNProtocolType protocol) {
    return MyVPN::loadServiceConfiguration(std::move(service), protocol);
  }
  bool canConnect(const ActiveService& service, VPNProtocolType protocol) {
    return MyVPN::canConnect(service, protocol);
  }
  std::optional<std::string> connectBlockedReasonKey(const ActiveService& service,
                                                     VPNProtocolType protocol) {
    return MyVPN::connectBlockedReasonKey(service, protocol);
  }
  Task<SwitchHoldPtr> holdForSwitch(const ActiveService& service, VPNProtocolType protocol) {
    return MyVPN::holdForSwitch(service, protocol);
  }
  Task<bool> waitUntilDisconnected(Duration limit, TunnelTest isCurrent) {
    return MyVPN::waitUntilDisconnected(limit, std::move(isCurrent));
  }
};

}  // namespace

Task<DaemonReply> MyVPN::callDaemon(std::string method,
                                    std::optional<nlohmann::ordered_json> params,
                                    std::optional<Duration> timeout) {
  return DaemonClient::call(std::move(method), std::move(params), timeout);
}

Task<void> MyVPN::switchToService(ServiceSwitchArgs args) {
  static MyVpnSwitchController controller;
  return runServiceSwitch(&controller, std::move(args));
}

}  // namespace quelvo

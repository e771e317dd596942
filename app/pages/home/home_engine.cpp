#include "pages/home/home_engine.h"

namespace quelvo {
namespace {

// A connect from the home screen is the user's; its outcome is the engine's last result.
Task<ConnectResult> connectThroughEngine(ActiveServicePtr service, VPNProtocolType protocol) {
  if (!service) co_return ConnectResult(ConnectResultReason::unknown, "no service");
  ConnectArgs args;
  args.protocol = protocol;
  args.userInitiated = true;
  auto connecting = MyVPN::connectService(*service, std::move(args));
  const bool connected = co_await connecting;
  if (const auto& last = MyVPN::state().lastConnectResult) co_return *last;
  co_return connected ? ConnectResult::success() : ConnectResult(ConnectResultReason::unknown);
}

}  // namespace

ActiveServicePtr HomeEngine::resolveSelectedService(std::optional<VPNProtocolType> protocol,
                                                    const ActiveServicePtr& current,
                                                    const ActiveServiceList& services,
                                                    const SelectionArgs& args) {
  return MyVPN::resolveSelectedService(protocol, current, services, args);
}

std::optional<std::string> HomeEngine::pinnedServiceId(const std::optional<std::string>& id,
                                                       const ActiveServiceList& services,
                                                       bool pin) {
  return MyVPN::pinnedServiceId(id, services, pin);
}

void HomeEngine::trace(const std::string& text) { MyVPN::trace(text); }

Task<TunnelStatus> MyVpnHomeEngine::status() { return MyVPN::status(); }

Task<bool> MyVpnHomeEngine::disconnect(DisconnectSource source) {
  DisconnectArgs args;
  args.source = source;
  return MyVPN::disconnect(std::move(args));
}

Task<ConnectResult> MyVpnHomeEngine::connect(ActiveServicePtr service, VPNProtocolType protocol) {
  const auto task = connectService()(std::move(service), protocol);
  return task;
}

int64_t MyVpnHomeEngine::connectGeneration() const { return MyVPN::state()._intentRevision; }

int MyVpnHomeEngine::configurationApplyCount() const {
  return MyVPN::state().configurationApplyLeases;
}

std::optional<std::string> MyVpnHomeEngine::activeServiceId() const {
  return MyVPN::state().activeServiceId;
}

std::optional<ConnectResult> MyVpnHomeEngine::lastConnectResult() const {
  return MyVPN::state().lastConnectResult;
}

std::optional<VPNProtocolType> MyVpnHomeEngine::selectedProtocol() const {
  return MyVPN::state()._selectedProtocol;
}

bool MyVpnHomeEngine::splitTunnelActive() const { return MyVPN::state().splitTunnelActive; }

std::function<ActiveServicePtr()>& MyVpnHomeEngine::selectionHook() {
  return MyVPN::state().homeSelectionHook;
}

MyVpnHomeEngine::Connect& MyVpnHomeEngine::connectService() {
  static Connect connect = connectThroughEngine;
  return connect;
}

}  // namespace quelvo

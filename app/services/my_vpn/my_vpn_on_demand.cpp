// The kill switch was turned on: make sure a tunnel runs. The tunnel is read, the services
// fetched, and the service the tunnel should belong to connected (a running tunnel is stopped
// first and comes back with the protocol it had). One run at a time.
#include "foundation/log.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/my_api.h"
#include "services/my_vpn/kill_switch_settings.h"
#include "services/my_vpn/my_vpn.h"

namespace quelvo {

namespace {

// Clears the single-flight flag however the run ends.
struct InFlight {
  explicit InFlight(std::shared_ptr<MyVpnState> s) : self(std::move(s)) {
    self->_onDemandConnectInFlight = true;
  }
  ~InFlight() { self->_onDemandConnectInFlight = false; }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;
  std::shared_ptr<MyVpnState> self;
};

Task<bool> onDemandRun(std::shared_ptr<MyVpnState> self) {
  const MonoTime began = scheduler().now();
  Task<bool> enabling = KillSwitchSettings::isEnabled();
  if (!co_await enabling) co_return false;

  // The kill switch keeps no connection state of its own here: the tunnel's status is the state.
  Task<TunnelStatus> reading = MyVPN::status();
  const TunnelStatus status = co_await reading;
  MyVPN::trace("on-demand: state=" + std::string(tunnelStatusMemberName(status)) + " in " +
               MyVPN::_ms(began));
  if (status == TunnelStatus::connecting || status == TunnelStatus::disconnecting ||
      status == TunnelStatus::unknown) {
    co_return false;
  }

  const int64_t accountRevision = MyAPI::accountRevision().value();
  ActiveServicesArgs fetch;
  fetch.includeFree = true;
  Task<DataOrFailure<ActiveServiceList>> fetching =
      ActiveServicesApi::getActiveServices(std::move(fetch));
  const DataOrFailure<ActiveServiceList> fetched = co_await fetching;
  if (MyAPI::accountRevision().value() != accountRevision) co_return false;
  Task<bool> stillEnabled = KillSwitchSettings::isEnabled();
  if (!co_await stillEnabled) co_return false;
  if (!fetched.isSuccess() || !fetched.value() || fetched.value()->empty()) co_return false;
  const ActiveServiceList& services = *fetched.value();

  const bool wasConnected = status == TunnelStatus::connected;
  const VPNProtocolType protocol = self->_selectedProtocol;
  std::optional<std::string> homeId;
  if (self->homeSelectionHook) {
    if (const ActiveServicePtr selected = self->homeSelectionHook()) homeId = selected->id;
  }
  const ActiveServicePtr target = MyVPN::onDemandTarget(services, self->activeServiceId, homeId);
  if (!target) co_return false;
  if (wasConnected) {
    Task<bool> stopping = MyVPN::disconnect();
    co_await stopping;
  }
  MyVPN::trace("on-demand: start " + target->id + " in " + MyVPN::_ms(began));
  ConnectArgs args;
  if (wasConnected) args.protocol = protocol;
  Task<bool> connecting = MyVPN::connectService(*target, std::move(args));
  co_return co_await connecting;
}

}  // namespace

ActiveServicePtr MyVPN::onDemandTarget(const ActiveServiceList& services,
                                       const std::optional<std::string>& firstId,
                                       const std::optional<std::string>& secondId) {
  for (const auto* id : {&firstId, &secondId}) {
    if (!*id || (*id)->empty()) continue;
    for (const auto& service : services) {
      if (service && service->id == **id) return service;
    }
  }
  for (const auto& service : services) {
    if (service && service->splitTunneling) return service;
  }
  return services.empty() ? nullptr : services.front();
}

Task<bool> MyVPN::connectForOnDemand() {
  const auto self = _instance();
  if (self->_onDemandConnectInFlight) co_return false;
  const InFlight flight(self);
  bool connected = false;
  try {
    Task<bool> running = onDemandRun(self);
    connected = co_await running;
  } catch (const std::exception& e) {
    logLine(LogLevel::debug, std::string("MyVPN.connectForOnDemand error: ") + e.what());
    connected = false;
  }
  co_return connected;
}

}  // namespace quelvo

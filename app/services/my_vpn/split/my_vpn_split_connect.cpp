// Split routing by relay rules as one xray tunnel: the exits' profiles loaded, the rules resolved
// into exit links, the configuration built and started through the native start queue. The tunnel
// belongs to no single service, so no attempt report, company watch or desired tunnel follows it.
#include <map>

#include "services/my_api/my_api.h"
#include "services/my_vpn/events/connection_events.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/my_vpn/my_vpn.h"
#include "services/my_vpn/my_vpn_connect_neighbours.h"
#include "services/my_vpn/my_vpn_neighbours.h"
#include "services/my_vpn/protocols/vpn_protocol_factory.h"
#include "services/my_vpn/split/split_tunnel_connect.h"
#include "services/my_vpn/split/split_tunnel_xray_config.h"

namespace quelvo {

namespace {

using T = VPNProtocolType;

struct SplitRun {
  SplitRun(std::shared_ptr<MyVpnState> s, AccountRequestScope captured)
      : self(std::move(s)), scope(std::move(captured)) {}
  std::shared_ptr<MyVpnState> self;
  AccountRequestScope scope;
  bool hadCredentials = false;
  int64_t intentRevision = 0;
  int64_t accountRevision = 0;
  int64_t ruleCount = 0;
  bool startRan = false;

  bool credentialsCurrent() const { return MyVPN::_credentialsCurrent(scope, hadCredentials); }
  bool isCurrent() const {
    return self == MyVPN::_instance() && self->_intentRevision == intentRevision &&
           MyAPI::accountRevision().value() == accountRevision && credentialsCurrent();
  }
};

void reportFailure(const SplitRun& run, std::optional<std::string> detail, std::string reason) {
  MyVPN::trace("connectSplitTunnel: " + reason);
  spawn(splitTunnelNeighbours().connectFailed(std::move(detail), std::move(reason), run.ruleCount),
        "split connect failed");
}

std::string exitKey(const ActiveService& service, T protocol) {
  for (const auto& record : service.protocols) {
    if (VPNProtocolFactory::typeFromServiceProtocol(record) == protocol) return record.identifier();
  }
  return std::string(wireName(protocol));
}

Task<ConnectResult> startStep(std::shared_ptr<SplitRun> run, VpnEnginePtr engine,
                              std::string profile) {
  auto& s = *run->self;
  s._activeEngine = engine;
  s._selectedProtocol = T::xray;
  run->startRan = true;
  Task<ConnectResult> connecting = engine->connect(std::move(profile));
  co_return co_await connecting;
}

Task<void> sendSplitEvent(std::optional<std::string> detail, std::string reason, int64_t rules) {
  return ConnectionEvents::splitConnectFailed(std::move(detail), std::move(reason), rules);
}

}  // namespace

SplitTunnelNeighbours::SplitTunnelNeighbours()
    : connectFailed("ConnectionEvents::splitConnectFailed", &sendSplitEvent) {}

void SplitTunnelNeighbours::resetForTest() { resetNeighbourTable<SplitTunnelNeighbours>(); }

SplitTunnelNeighbours& splitTunnelNeighbours() { return neighbourTable<SplitTunnelNeighbours>(); }

Task<bool> MyVPN::connectSplitTunnel(ActiveServiceList services,
                                     std::vector<RelayRoutingRule> rules) {
  auto run = std::make_shared<SplitRun>(_instance(), MyAPI::captureAccountRequestScope());
  run->hadCredentials = MyAPI::_accessToken().has_value();
  run->intentRevision = ++run->self->_intentRevision;
  run->accountRevision = MyAPI::accountRevision().value();
  run->ruleCount = static_cast<int64_t>(rules.size());
  const std::function<bool()> isCurrent = [run] { return run->isCurrent(); };

  std::map<std::string, ActiveServicePtr> byId;
  for (const auto& service : services) {
    if (service) byId[service->id] = service;
  }

  for (const auto& id : splitTunnelExitServiceIds(services, rules)) {
    const auto found = byId.find(id);
    if (found == byId.end() || !found->second->configurationSummary) continue;
    const ActiveService& service = *found->second;
    const std::optional<T> protocol = splitTunnelExitProtocol(service);
    if (!protocol) {
      reportFailure(*run, std::nullopt, "no_exit_protocol");
      co_return false;
    }
    const auto self = run->self;
    const int64_t revision = run->intentRevision;
    std::function<bool()> loaderOwns = [run, self, revision] {
      return self->_intentRevision == revision && run->credentialsCurrent();
    };
    Task<DataOrFailure<ActiveService>> loading = myVpnConnectNeighbours().getServiceConfiguration(
        service, exitKey(service, *protocol), run->scope, std::move(loaderOwns));
    const DataOrFailure<ActiveService> loaded = co_await loading;
    if (!run->isCurrent()) co_return false;
    if (!loaded.isSuccess() || !loaded.value()) {
      reportFailure(*run, std::nullopt, "exit_config_unavailable");
      co_return false;
    }
    byId[id] = std::make_shared<const ActiveService>(*loaded.value());
  }

  std::vector<ResolvedSplitTunnelRule> resolved;
  for (const auto& rule : rules) {
    if (rule.targetType == RelayRuleTargetType::app) continue;
    std::optional<std::string> exitUrl;
    if (rule.destinationType == RelayRuleDestinationType::service && rule.destinationServiceId &&
        !rule.destinationServiceId->empty()) {
      const auto found = byId.find(*rule.destinationServiceId);
      if (found == byId.end()) continue;
      exitUrl = xrayFamilyExitUrlForService(*found->second);
      if (!exitUrl) continue;
    }
    resolved.push_back({rule.target, rule.targetType, std::move(exitUrl)});
  }

  const std::vector<std::string> directApps = androidExcludedPackages(rules);
  std::optional<std::string> profile = SplitTunnelXrayConfigBuilder::build(resolved);
  if (!profile) {
    if (directApps.empty()) {
      reportFailure(*run, std::nullopt, "no_usable_rule");
      co_return false;
    }
    std::optional<std::string> fallback;
    if (!services.empty() && services.front()) {
      const auto first = byId.find(services.front()->id);
      if (first != byId.end()) fallback = xrayFamilyExitUrlForService(*first->second);
    }
    if (!fallback) {
      reportFailure(*run, std::nullopt, "no_fallback_exit");
      co_return false;
    }
    profile = SplitTunnelXrayConfigBuilder::build({}, fallback);
    if (!profile) {
      reportFailure(*run, std::nullopt, "fallback_config_failed");
      co_return false;
    }
  }

  const VpnEnginePtr engine = VPNProtocolFactory::createByType(T::xray);
  if (!engine) {
    reportFailure(*run, std::nullopt, "no_engine");
    co_return false;
  }
  engine->setServiceId(std::nullopt);
  engine->setAppRoutes({});

  std::function<Task<ConnectResult>()> start = [run, engine, text = *profile] {
    return startStep(run, engine, text);
  };
  std::function<bool()> ownsCompletion = [run] { return run->startRan; };
  Task<ConnectResult> starting = _runNativeStart(engine, isCurrent, ownsCompletion, start);
  const ConnectResult result = co_await starting;
  if (!run->isCurrent()) co_return false;

  auto& s = *run->self;
  s.lastConnectResult = result;
  if (!result.isSuccess() && result.reason() != ConnectResultReason::superseded) {
    reportFailure(*run, result.message(), "bridge_" + reasonName(result.reason()));
  }
  const bool success = result.isSuccess();
  s.splitTunnelActive = success;
  s.activeServiceId.reset();
  Task<void> forgetting = _rememberActive(std::nullopt, std::nullopt);
  co_await forgetting;
  if (success) {
    Task<bool> forgetDesired = myVpnNeighbours().forgetDesiredState("split_tunnel");
    co_await forgetDesired;
  }
  s.connectionRevision.setValue(s.connectionRevision.value() + 1);
  co_return success;
}

}  // namespace quelvo

// The relay rules page's start, its seams and its entry, the values it derives, loading, and the
// rules kept on this device only.
#include <algorithm>
#include <memory>

#include "foundation/log.h"
#include "localization/translations.h"
#include "pages/settings/split_tunneling_page_state.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/relay_routing_api.h"
#include "services/my_vpn/my_vpn.h"
#include "services/prefs/prefs.h"
#include "services/split_routing/split_prefs.h"
#include "services/split_routing/stored_json.h"
#include "utils/page_registry.h"
#include "utils/process_instance.h"

namespace quelvo {
namespace {

constexpr Logger kSplitTunnelingPageLog("SPLIT");

Task<bool> engineConnect(ActiveServiceList services, std::vector<RelayRoutingRule> rules) {
  return MyVPN::connectSplitTunnel(std::move(services), std::move(rules));
}

std::string currentOwner() { return MyAPI::_accessTokenOwner(MyAPI::_accessToken()); }

// Nothing when the text is not a JSON list; objects are read as rules, other elements skipped;
// any rule that does not read discards the whole list.
std::optional<std::vector<RelayRoutingRule>> decodeLocalRules(const std::string& text) {
  const auto decoded = decodeStoredJson(text);
  if (!decoded || !decoded->is_array()) return std::nullopt;
  std::vector<RelayRoutingRule> rules;
  try {
    for (const auto& item : *decoded) {
      if (item.is_object()) rules.push_back(RelayRoutingRule::fromJson(item));
    }
  } catch (const std::exception& e) {
    kSplitTunnelingPageLog.debug("local relay rules unreadable: {}", e.what());
    return std::nullopt;
  }
  return rules;
}

}  // namespace

SplitTunnelingSeams::SplitTunnelingSeams()
    : connectSplitTunnel("MyVPN.connectSplitTunnel", engineConnect),
      sharedSplitNotice("SharedSplitNotice", [] { return Widget(); }) {}

SplitTunnelingSeams& splitTunnelingSeams() { return processInstance<SplitTunnelingSeams>(); }

void SplitTunnelingSeams::resetForTest() { renewProcessInstance<SplitTunnelingSeams>(); }

const SplitTunnelApi& SplitTunnelApi::standard() {
  static const SplitTunnelApi api{
      &ActiveServicesApi::getActiveServices, &RelayRoutingApi::getRoutingRules,
      &RelayRoutingApi::addRelayRoutingRule, &RelayRoutingApi::updateRelayRoutingRule,
      &RelayRoutingApi::deleteRelayRoutingRule};
  return api;
}

std::unique_ptr<StateBase> SplitTunnelingPage::createState() const {
  return std::make_unique<SplitTunnelingPageState>();
}

Widget MakeSplitTunnelingPage() { return make<SplitTunnelingPage>(); }

bool openSplitScreen(BuildContext& context, std::string_view screen) {
  if (screen != kSplitTunnelingRoute) return false;
  (void)pages().open(context, kSplitTunnelingRoute);
  return true;
}

const SplitTunnelApi& SplitTunnelingPageState::api() {
  if (!_api) _api = &SplitTunnelApi::standard();
  return *_api;
}

void SplitTunnelingPageState::initState() { spawn(_load(), "split tunneling load"); }

// ---- derived values ----

ActiveServiceList SplitTunnelingPageState::_ownedServices() const {
  ActiveServiceList out;
  for (const auto& s : _services) {
    if (s && !s->isGuest()) out.push_back(s);
  }
  return out;
}

ActiveServicePtr SplitTunnelingPageState::_sourceService() const {
  const ActiveServiceList owned = _ownedServices();
  return owned.empty() ? nullptr : owned.front();
}

ActiveServiceList SplitTunnelingPageState::_availableDestinations(
    const std::string& serviceId) const {
  ActiveServiceList out;
  for (const auto& s : _ownedServices()) {
    if (s->id != serviceId) out.push_back(s);
  }
  return out;
}

std::vector<RelayRoutingRule> SplitTunnelingPageState::_siteRules() const {
  std::vector<RelayRoutingRule> out;
  for (const auto& r : _rules) {
    if (r.destinationType != RelayRuleDestinationType::relay) out.push_back(r);
  }
  return out;
}

bool SplitTunnelingPageState::_onlySharedServices() const {
  return !_services.empty() && _ownedServices().empty();
}

bool SplitTunnelingPageState::_isRuDirectPresetActive() const {
  const auto preset = findSplitTunnelPreset("ru_banks_marketplaces_direct");
  if (!preset) return false;
  for (const auto& r : _siteRules()) {
    if (r.destinationType == RelayRuleDestinationType::direct &&
        std::find(preset->targets.begin(), preset->targets.end(), r.target) !=
            preset->targets.end())
      return true;
  }
  return false;
}

SplitTunnelProtocolPlan SplitTunnelingPageState::_protocolPlan() const {
  const MyVpnState& engine = MyVPN::state();
  std::optional<VPNProtocolType> current;
  if (!engine.splitTunnelActive) current = engine._selectedProtocol;
  return planSplitTunnelProtocol(current, _rules, MyVPN::kestrixExclusionServiceId(),
                                 _ownedServices());
}

std::string SplitTunnelingPageState::_serviceLabel(const ActiveService& service) {
  return service.location.empty() ? tr("split_tunnel_unnamed_location") : service.location;
}

// ---- loading ----

Task<void> SplitTunnelingPageState::_load() {
  const Alive alive = this->alive();
  if (!_loading || _error) {
    setState([&] {
      _loading = true;
      _error.reset();
    });
  }
  auto opened = Prefs::instance();
  Prefs* prefs = co_await opened;
  if (!alive) co_return;
  const std::string owner = currentOwner();
  const bool flag = prefs && isSplitTunnelPerDeviceOnly(*prefs, owner);
  const std::optional<std::string> raw =
      prefs ? readLocalRelayRulesRaw(*prefs, owner) : std::nullopt;

  ActiveServicesArgs servicesArgs;
  servicesArgs.includeFree = true;
  auto servicesCall = api().getActiveServices(servicesArgs);
  const DataOrFailure<ActiveServiceList> services = co_await servicesCall;
  if (!alive) co_return;
  auto rulesCall = api().getRoutingRules({});
  const DataOrFailure<std::vector<RelayRoutingRule>> rules = co_await rulesCall;
  if (!alive || !mounted()) co_return;

  std::optional<std::vector<RelayRoutingRule>> local;
  if (flag && raw && !raw->empty()) local = decodeLocalRules(*raw);
  setState([&] {
    _perDeviceOnly = flag;
    _services =
        services.isSuccess() ? services.value().value_or(ActiveServiceList{}) : ActiveServiceList{};
    if (local) {
      _rules = std::move(*local);
    } else {
      _rules = rules.isSuccess() ? rules.value().value_or(std::vector<RelayRoutingRule>{})
                                 : std::vector<RelayRoutingRule>{};
    }
    _servicesFailed = !services.isSuccess();
    if (!services.isSuccess()) {
      _error = services.message()->display();
    } else if (!local && !rules.isSuccess()) {
      _error = rules.message()->display();
    } else {
      _error.reset();
    }
    _loading = false;
  });
}

Task<void> SplitTunnelingPageState::_persistLocalRules(std::vector<RelayRoutingRule> rules) {
  RecordJson list = RecordJson::array();
  for (const auto& r : rules) {
    RecordJson object = r.toJson();
    object["service_id"] = r.serviceId;
    list.push_back(std::move(object));
  }
  std::string text = list.dump();
  std::string owner = currentOwner();
  auto opened = Prefs::instance();
  Prefs* prefs = co_await opened;
  if (!prefs) co_return;
  auto written = writeLocalRelayRulesRaw(*prefs, std::move(owner), std::move(text));
  if (!co_await written) kSplitTunnelingPageLog.warn("local relay rules not fully stored");
}

Task<void> SplitTunnelingPageState::_togglePerDeviceOnly(bool on) {
  const Alive alive = this->alive();
  const std::vector<RelayRoutingRule> shown = _rules;
  std::string owner = currentOwner();
  auto opened = Prefs::instance();
  Prefs* prefs = co_await opened;
  if (!prefs) co_return;
  auto stored = setSplitTunnelPerDeviceOnly(*prefs, owner, on);
  (void)co_await stored;
  if (on) {
    auto persisted = _persistLocalRules(alive ? _rules : shown);
    co_await persisted;
    if (!alive || !mounted()) co_return;
    setState([&] { _perDeviceOnly = true; });
    co_return;
  }
  if (!alive || !mounted()) co_return;
  setState([&] { _perDeviceOnly = false; });
  auto reload = _load();
  co_await reload;
}

}  // namespace quelvo

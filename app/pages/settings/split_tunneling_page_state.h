#pragma once
// The relay rules page's state, shared by its files: loading and the per-device list
// (split_tunneling_page.cpp), the rule and preset operations with the split connect
// (split_tunneling_page_ops.cpp) and the screen (split_tunneling_page_view.cpp).
#include <optional>
#include <string>
#include <vector>

#include "models/active_service.h"
#include "models/relay_routing_rule.h"
#include "models/split_tunnel_preset.h"
#include "pages/settings/split_tunneling_page.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/relay_routing_api.h"
#include "services/my_vpn/split/split_tunnel_xray_config.h"
#include "widgets/key.h"

namespace quelvo {

// The backend operations the page uses, bound to MyAPI's calls (installed programs are not
// offered here: this page never lists them).
struct SplitTunnelApi {
  Task<DataOrFailure<ActiveServiceList>> (*getActiveServices)(ActiveServicesArgs);
  Task<DataOrFailure<std::vector<RelayRoutingRule>>> (*getRoutingRules)(RoutingRulesArgs);
  Task<DataOrFailure<RelayRoutingRule>> (*addRelayRoutingRule)(RelayRuleArgs);
  Task<DataOrFailure<RelayRoutingRule>> (*updateRelayRoutingRule)(std::string, RelayRuleArgs);
  Task<DataOrFailure<Nothing>> (*deleteRelayRoutingRule)(RelayRuleDeleteArgs);

  static const SplitTunnelApi& standard();
};

class SplitTunnelingPageState : public State<SplitTunnelingPage> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;

  // ---- derived values ----
  ActiveServiceList _ownedServices() const;
  ActiveServicePtr _sourceService() const;
  ActiveServiceList _availableDestinations(const std::string& serviceId) const;
  std::vector<RelayRoutingRule> _siteRules() const;
  bool _onlySharedServices() const;
  bool _isRuDirectPresetActive() const;
  SplitTunnelProtocolPlan _protocolPlan() const;
  static std::string _serviceLabel(const ActiveService& service);

  // ---- loading and the per-device list (split_tunneling_page.cpp) ----
  Task<void> _load();
  // Uses nothing of the page: it may finish after the page is gone.
  static Task<void> _persistLocalRules(std::vector<RelayRoutingRule> rules);
  Task<void> _togglePerDeviceOnly(bool on);

  // ---- operations (split_tunneling_page_ops.cpp) ----
  Task<void> _deleteRule(RelayRoutingRule rule);
  Task<void> _performDelete(RelayRoutingRule rule);
  Task<void> _addOrEditRule(std::optional<RelayRoutingRule> existing = std::nullopt);
  Task<bool> _sendRule(std::optional<RelayRoutingRule> existing, RelayRuleArgs args,
                       std::string recordedServiceId);
  Task<void> _applyPreset();
  Task<void> _applyPresetWithDestination(SplitTunnelPreset preset,
                                         std::optional<std::string> destination);
  Task<bool> _confirmRelayOverwrite(std::string target);
  Task<void> _toggleRuDirectPreset();
  Task<void> _applyAndroidAutoDirectPreset();
  Task<void> _connect();
  std::optional<std::string> _oneClickDestination(const std::string& presetId) const;
  // A snack bar in a NoticeImpression with the reason and severity.
  void _showMessage(const std::string& text, const std::string& reason,
                    const std::string& severity);
  // "local_" + microseconds of the scheduler's wall clock.
  static std::string _localId(int64_t micros);
  static int64_t _nowMicros();

  // ---- the screen (split_tunneling_page_view.cpp) ----
  Widget _rulesBlock();
  Widget _rulesList();
  Widget _destinationLabel(const RelayRoutingRule& rule);
  Widget _ruDirectCard();
  Widget _perDeviceCard();
  Widget _quickPresets();

  // ---- fields, in the order of the page's model ----
  const SplitTunnelApi* _api = nullptr;
  bool _loading = true;
  bool _perDeviceOnly = false;
  ActiveServiceList _services;
  std::vector<RelayRoutingRule> _rules;
  std::optional<std::string> _error;
  bool _connecting = false;
  std::optional<std::string> _connectStatus;
  bool _servicesFailed = false;

 private:
  const SplitTunnelApi& api();
  GlobalKey _snackBars{"split-tunnel-snack-bars"};
};

}  // namespace quelvo

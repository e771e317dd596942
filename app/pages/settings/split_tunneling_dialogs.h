#pragma once
// The relay rules page's modal dialogs: the rule form, the preset choice and the protocol switch
// before a split connect, with the texts the page shows about split mode. None of them stores or
// sends anything; a barrier tap or cancel answers nothing.
#include <functional>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/active_service.h"
#include "models/relay_routing_rule.h"
#include "services/my_vpn/split/split_tunnel_xray_config.h"
#include "widgets/element.h"
#include "widgets/text_field.h"

namespace quelvo {

using ServiceLabel = std::function<std::string(const ActiveService&)>;

struct RuleFormResult {
  std::string target;  // normalised
  RelayRuleTargetType targetType = RelayRuleTargetType::domain;
  std::optional<std::string> destinationServiceId;
};

class RuleFormDialog : public StatefulWidget {
 public:
  std::optional<RelayRoutingRule> existing;
  ActiveServiceList destinations;
  ServiceLabel serviceLabel;
  std::function<void(RuleFormResult)> onSave;  // the dialog closes with this answer
  std::function<void()> onCancel;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "RuleFormDialog"; }
};

class RuleFormDialogState : public State<RuleFormDialog> {
 public:
  void initState() override;
  Widget build(BuildContext& context) override;
  void _submit();

  std::unique_ptr<TextEditingController> _controller;
  std::optional<std::string> _destinationServiceId;
  std::optional<std::string> _errorKey;
};

struct PresetApplyResult {
  std::string presetId;
  std::optional<std::string> destinationServiceId;
};

class PresetDialog : public StatefulWidget {
 public:
  ActiveServiceList destinations;
  ServiceLabel serviceLabel;
  std::function<void(PresetApplyResult)> onApply;
  std::function<void()> onCancel;
  std::unique_ptr<StateBase> createState() const override;
  std::string typeName() const override { return "PresetDialog"; }
};

class PresetDialogState : public State<PresetDialog> {
 public:
  Widget build(BuildContext& context) override;
  void _submit();

  std::string _presetId = "streaming";
  std::optional<std::string> _destinationServiceId;
};

Task<std::optional<RuleFormResult>> showRuleFormDialog(BuildContext& context,
                                                       std::optional<RelayRoutingRule> existing,
                                                       ActiveServiceList destinations,
                                                       ServiceLabel serviceLabel);
Task<std::optional<PresetApplyResult>> showPresetDialog(BuildContext& context,
                                                        ActiveServiceList destinations,
                                                        ServiceLabel serviceLabel);

// The switch body, then, when the current protocol cannot carry exclusions, one space and the
// not-supported sentence.
std::string splitTunnelProtocolSwitchText(const SplitTunnelProtocolPlan& plan);
std::string splitTunnelUnavailableText();
// The dialog card (element key "split-tunnel-protocol-switch-dialog"); answer(true) continues.
Widget SplitTunnelProtocolSwitchDialog(const SplitTunnelProtocolPlan& plan,
                                       std::function<void(bool)> answer);
// True for continue, false for cancel, nothing when dismissed otherwise.
Task<std::optional<bool>> showSplitTunnelProtocolSwitchDialog(BuildContext& context,
                                                              SplitTunnelProtocolPlan plan);

}  // namespace quelvo

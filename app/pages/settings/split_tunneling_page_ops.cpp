// The relay rules page's operations: deleting, adding and editing a rule, the presets (dialog,
// chips, the Russian direct card, Android Auto), and the split connect. On this device only they
// rewrite the stored list; otherwise every change is one backend call followed by a reload.
#include <algorithm>

#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/split_one_click_preset.h"
#include "pages/settings/split_tunneling_dialogs.h"
#include "pages/settings/split_tunneling_page_state.h"
#include "services/my_api/relay_routing_api.h"
#include "services/split_routing/relay_routing_rule_validator.h"
#include "services/telemetry/app_action_events.h"
#include "widgets/dialogs/confirm_dialog_kinds.h"
#include "widgets/snack_bar.h"
#include "widgets/snack_notice.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr Logger kLog("SPLIT");
constexpr const char* kAndroidAutoTarget = "com.google.android.projection.gearhead";

using Dest = RelayRuleDestinationType;

std::optional<int64_t> serviceNumber(const std::string& id) {
  if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  try {
    return std::stoll(id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A rule of the direct action: kept on the device under `id`, or sent without one.
RelayRoutingRule splitDirectRule(std::string id, std::string serviceId, std::string target,
                                 RelayRuleTargetType targetType, Dest destination,
                                 std::optional<std::string> destinationServiceId = std::nullopt) {
  RelayRoutingRule rule;
  rule.id = std::move(id);
  rule.serviceId = std::move(serviceId);
  rule.target = std::move(target);
  rule.targetType = targetType;
  rule.action = RelayRuleAction::direct;
  rule.destinationType = destination;
  rule.destinationServiceId = std::move(destinationServiceId);
  return rule;
}

// The relay's add or update request for what `rule` says.
RelayRuleArgs splitRuleArgs(const RelayRoutingRule& rule) {
  RelayRuleArgs args;
  args.serviceId = rule.serviceId;
  args.target = rule.target;
  args.targetType = rule.targetType;
  args.action = rule.action;
  args.destinationType = rule.destinationType;
  args.destinationServiceId = rule.destinationServiceId;
  return args;
}

void recordRule(const std::string& action, const std::string& serviceId,
                std::optional<RelayRuleTargetType> targetType, Dest destination,
                std::optional<std::string> presetId = std::nullopt,
                std::optional<int64_t> count = std::nullopt) {
  AppActionEvents::SplitRuleArgs event;
  event.serviceId = serviceNumber(serviceId);
  if (targetType) event.targetType = std::string(wireName(*targetType));
  event.destination = std::string(wireName(destination));
  event.presetId = std::move(presetId);
  event.count = count;
  AppActionEvents::splitRule(action, event);
}

}  // namespace

int64_t SplitTunnelingPageState::_nowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             scheduler().wallNow().time_since_epoch())
      .count();
}

std::string SplitTunnelingPageState::_localId(int64_t micros) {
  return "local_" + std::to_string(micros);
}

void SplitTunnelingPageState::_showMessage(const std::string& text, const std::string& reason,
                                           const std::string& severity) {
  if (!mounted()) return;
  SnackBarHostState* bars = _snackBars.currentState<SnackBarHostState>();
  if (bars == nullptr) bars = rootSnackBars();
  if (bars == nullptr) return;
  showSnackNotice(*bars, Key("split-tunnel-snack-" + reason), reason, severity, text);
}

// ---- delete ----

Task<void> SplitTunnelingPageState::_deleteRule(RelayRoutingRule rule) {
  const Alive alive = this->alive();
  auto asked = showAppConfirmDialog(context(),
                                    tr("split_tunnel_delete_rule_body", {{"target", rule.target}}),
                                    "split-tunnel-delete-confirm", tr("delete"),
                                    tr("split_tunnel_delete_rule_title"), dangerConfirmExtras());
  const std::optional<bool> yes = co_await asked;
  if (!alive || yes != true) co_return;
  auto deleting = _performDelete(std::move(rule));
  co_await deleting;
}

Task<void> SplitTunnelingPageState::_performDelete(RelayRoutingRule rule) {
  const Alive alive = this->alive();
  if (_perDeviceOnly) {
    std::vector<RelayRoutingRule> list;
    for (const auto& r : _rules) {
      if (r.id != rule.id) list.push_back(r);
    }
    auto persisted = _persistLocalRules(list);
    co_await persisted;
    if (!alive || !mounted()) co_return;
    setState([&] { _rules = std::move(list); });
    co_return;
  }
  RelayRuleDeleteArgs args;
  args.serviceId = rule.serviceId;
  args.ruleId = rule.id;
  auto call = api().deleteRelayRoutingRule(std::move(args));
  const DataOrFailure<Nothing> result = co_await call;
  if (!alive || !mounted()) co_return;
  if (!result.isSuccess()) {
    _showMessage(result.message()->display(), "operation_failed", "error");
    co_return;
  }
  recordRule("deleted", rule.serviceId, rule.targetType, rule.destinationType);
  auto reload = _load();
  co_await reload;
}

// ---- add and edit ----

// Updates the existing rule or adds a new one, then reloads; false when the call failed (its
// message shown) or the page went meanwhile.
Task<bool> SplitTunnelingPageState::_sendRule(std::optional<RelayRoutingRule> existing,
                                              RelayRuleArgs args, std::string recordedServiceId) {
  const Alive alive = this->alive();
  const RelayRuleTargetType targetType = args.targetType;
  const Dest destination = args.destinationType.value_or(Dest::direct);
  auto call = existing ? api().updateRelayRoutingRule(existing->id, std::move(args))
                       : api().addRelayRoutingRule(std::move(args));
  const DataOrFailure<RelayRoutingRule> sent = co_await call;
  if (!alive || !mounted()) co_return false;
  if (!sent.isSuccess()) {
    _showMessage(sent.message()->display(), "operation_failed", "error");
    co_return false;
  }
  recordRule(existing ? "updated" : "added", recordedServiceId, targetType, destination);
  auto reload = _load();
  co_await reload;
  co_return alive&& mounted();
}

Task<void> SplitTunnelingPageState::_addOrEditRule(std::optional<RelayRoutingRule> existing) {
  const Alive alive = this->alive();
  const ActiveServicePtr source = _sourceService();
  if (!source) co_return;
  const std::string serviceId = existing ? existing->serviceId : source->id;
  auto dialog = showRuleFormDialog(context(), existing, _availableDestinations(serviceId),
                                   &SplitTunnelingPageState::_serviceLabel);
  const std::optional<RuleFormResult> result = co_await dialog;
  if (!alive || !mounted() || !result) co_return;
  const Dest destination = result->destinationServiceId ? Dest::service : Dest::direct;

  if (_perDeviceOnly) {
    const RelayRoutingRule rule =
        splitDirectRule(existing ? existing->id : _localId(_nowMicros()), serviceId, result->target,
                        result->targetType, destination, result->destinationServiceId);
    std::vector<RelayRoutingRule> list = _rules;
    if (existing) {
      for (auto& r : list) {
        if (r.id == existing->id) r = rule;
      }
    } else {
      list.push_back(rule);
    }
    auto persisted = _persistLocalRules(list);
    co_await persisted;
    if (!alive || !mounted()) co_return;
    setState([&] { _rules = std::move(list); });
  } else {
    auto sending =
        _sendRule(existing,
                  splitRuleArgs(splitDirectRule({}, serviceId, result->target, result->targetType,
                                                destination, result->destinationServiceId)),
                  serviceId);
    if (!co_await sending) co_return;
  }
  _showMessage(tr("split_tunnel_rule_saved"), "snackbar_message", "info");
}

// ---- presets ----

Task<void> SplitTunnelingPageState::_applyPreset() {
  const Alive alive = this->alive();
  const ActiveServicePtr source = _sourceService();
  if (!source) co_return;
  auto dialog = showPresetDialog(context(), _availableDestinations(source->id),
                                 &SplitTunnelingPageState::_serviceLabel);
  const std::optional<PresetApplyResult> answer = co_await dialog;
  if (!alive || !mounted() || !answer) co_return;
  auto preset = findSplitTunnelPreset(answer->presetId);
  if (!preset) co_return;
  auto applying = _applyPresetWithDestination(std::move(*preset), answer->destinationServiceId);
  co_await applying;
}

Task<void> SplitTunnelingPageState::_applyPresetWithDestination(
    SplitTunnelPreset preset, std::optional<std::string> destination) {
  const Alive alive = this->alive();
  const ActiveServicePtr source = _sourceService();
  if (!source) co_return;
  const std::string sourceId = source->id;
  const Dest type = destination ? Dest::service : Dest::direct;
  struct Target {
    std::string text;
    RelayRuleTargetType type;
  };
  std::vector<Target> targets;
  for (const auto& raw : preset.targets) {
    const RelayRuleValidation v = RelayRoutingRuleValidator::validate(raw);
    if (v.isValid && v.normalized && v.targetType)
      targets.push_back({*v.normalized, *v.targetType});
  }
  auto sameSite = [](const RelayRoutingRule& r, const std::string& target) {
    return r.destinationType != Dest::relay &&
           RelayRoutingRuleValidator::sameTarget(r.target, target);
  };

  if (_perDeviceOnly) {
    std::vector<RelayRoutingRule> list = _rules;
    int64_t number = _nowMicros();
    for (const auto& t : targets) {
      auto found = std::find_if(list.begin(), list.end(),
                                [&](const RelayRoutingRule& r) { return sameSite(r, t.text); });
      if (found != list.end()) {
        *found = found->copyWith(type, destination);
        continue;
      }
      list.push_back(
          splitDirectRule(_localId(number++), sourceId, t.text, t.type, type, destination));
    }
    auto persisted = _persistLocalRules(list);
    co_await persisted;
    if (!alive || !mounted()) co_return;
    setState([&] { _rules = std::move(list); });
    _showMessage(tr("split_tunnel_preset_applied"), "split_preset_applied", "info");
    co_return;
  }

  // The list as loaded: it is not refreshed between targets.
  const std::vector<RelayRoutingRule> loaded = _rules;
  const SplitTunnelApi& calls = api();
  int64_t successes = 0;
  int64_t skipped = 0;
  std::optional<std::string> firstFailure;
  auto count = [&](const DataOrFailure<RelayRoutingRule>& sent) {
    if (sent.isSuccess()) {
      ++successes;
    } else if (!firstFailure) {
      firstFailure = sent.message()->display();
    }
  };
  auto argsFor = [&](const std::string& serviceId, const std::string& target,
                     RelayRuleTargetType targetType) {
    return splitRuleArgs(splitDirectRule({}, serviceId, target, targetType, type, destination));
  };
  for (const auto& t : targets) {
    auto found = std::find_if(loaded.begin(), loaded.end(),
                              [&](const RelayRoutingRule& r) { return sameSite(r, t.text); });
    if (found != loaded.end()) {
      const bool asAsked = type == Dest::direct ? found->destinationType == Dest::direct
                                                : found->destinationType == Dest::service &&
                                                      found->destinationServiceId == destination;
      if (asAsked) continue;
      auto call = calls.updateRelayRoutingRule(
          found->id, argsFor(found->serviceId, found->target, found->targetType));
      count(co_await call);
      continue;
    }
    auto relay = std::find_if(loaded.begin(), loaded.end(), [&](const RelayRoutingRule& r) {
      return r.target == t.text && r.destinationType == Dest::relay;
    });
    if (relay == loaded.end()) {
      auto call = calls.addRelayRoutingRule(argsFor(sourceId, t.text, t.type));
      count(co_await call);
      continue;
    }
    if (!alive || !mounted()) co_return;
    auto asked = _confirmRelayOverwrite(relay->target);
    const bool yes = co_await asked;
    if (!alive) co_return;
    if (!yes) {
      ++skipped;
      continue;
    }
    auto call = calls.updateRelayRoutingRule(
        relay->id, argsFor(relay->serviceId, relay->target, relay->targetType));
    count(co_await call);
  }
  recordRule("preset_applied", sourceId, std::nullopt, type, preset.id, successes);
  if (!alive || !mounted()) co_return;
  auto reload = _load();
  co_await reload;
  if (!alive || !mounted()) co_return;
  if (firstFailure) {
    _showMessage(*firstFailure, "split_preset_failed", "error");
  } else if (skipped == 0) {
    _showMessage(tr("split_tunnel_preset_applied"), "split_preset_applied", "info");
  } else {
    _showMessage(tr("split_tunnel_preset_applied_with_skips", {{"count", std::to_string(skipped)}}),
                 "split_preset_applied", "info");
  }
}

Task<bool> SplitTunnelingPageState::_confirmRelayOverwrite(std::string target) {
  auto asked = showAppConfirmDialog(
      context(), tr("split_tunnel_preset_relay_conflict_body", {{"target", target}}),
      "split-tunnel-relay-conflict-continue", tr("continue"),
      tr("split_tunnel_preset_relay_conflict_title"), dangerConfirmExtras());
  const std::optional<bool> yes = co_await asked;
  co_return yes == true;
}

Task<void> SplitTunnelingPageState::_toggleRuDirectPreset() {
  const Alive alive = this->alive();
  if (!_sourceService()) co_return;
  auto preset = findSplitTunnelPreset("ru_banks_marketplaces_direct");
  if (!preset) co_return;
  if (_isRuDirectPresetActive() && _perDeviceOnly) {
    std::vector<RelayRoutingRule> list;
    for (const auto& r : _rules) {
      const bool ours = r.destinationType == Dest::direct &&
                        std::find(preset->targets.begin(), preset->targets.end(), r.target) !=
                            preset->targets.end();
      if (!ours) list.push_back(r);
    }
    auto persisted = _persistLocalRules(list);
    co_await persisted;
    if (!alive || !mounted()) co_return;
    setState([&] { _rules = std::move(list); });
    co_return;
  }
  auto applying = _applyPresetWithDestination(std::move(*preset), std::nullopt);
  co_await applying;
}

Task<void> SplitTunnelingPageState::_applyAndroidAutoDirectPreset() {
  const Alive alive = this->alive();
  const ActiveServicePtr source = _sourceService();
  if (!source) co_return;
  const std::string sourceId = source->id;
  auto matches = [](const RelayRoutingRule& r) {
    return r.target == kAndroidAutoTarget && r.destinationType != Dest::relay;
  };
  if (_perDeviceOnly) {
    std::vector<RelayRoutingRule> list = _rules;
    auto found = std::find_if(list.begin(), list.end(), matches);
    if (found != list.end()) {
      *found = found->copyWith(Dest::direct);
    } else {
      list.push_back(splitDirectRule(_localId(_nowMicros()), sourceId, kAndroidAutoTarget,
                                     RelayRuleTargetType::app, Dest::direct));
    }
    auto persisted = _persistLocalRules(list);
    co_await persisted;
    if (!alive || !mounted()) co_return;
    setState([&] { _rules = std::move(list); });
  } else {
    const auto found = std::find_if(_rules.begin(), _rules.end(), matches);
    const std::optional<RelayRoutingRule> existing =
        found != _rules.end() ? std::optional<RelayRoutingRule>(*found) : std::nullopt;
    if (!existing || existing->destinationType != Dest::direct) {
      auto sending = _sendRule(existing,
                               splitRuleArgs(splitDirectRule(
                                   {}, existing ? existing->serviceId : sourceId,
                                   kAndroidAutoTarget, RelayRuleTargetType::app, Dest::direct)),
                               sourceId);
      if (!co_await sending) co_return;
    }
  }
  _showMessage(tr("split_tunnel_rule_saved"), "snackbar_message", "info");
}

// The one-click chip's destination: "blocked_media_ai_vpn" leaves through a VPN, the rest direct.
std::optional<std::string> SplitTunnelingPageState::_oneClickDestination(
    const std::string& presetId) const {
  if (presetId != "blocked_media_ai_vpn") return std::nullopt;
  const ActiveServicePtr source = _sourceService();
  return source ? pickViaVpnPresetDestination(_availableDestinations(source->id)) : std::nullopt;
}

// ---- split connect ----

Task<void> SplitTunnelingPageState::_connect() {
  const Alive alive = this->alive();
  if (_connecting) co_return;
  const SplitTunnelProtocolPlan plan = _protocolPlan();
  if (plan.outcome == SplitTunnelProtocolOutcome::unavailable) {
    setState([&] { _connectStatus = splitTunnelUnavailableText(); });
    co_return;
  }
  if (plan.outcome == SplitTunnelProtocolOutcome::switchesProtocol) {
    auto asked = showSplitTunnelProtocolSwitchDialog(context(), plan);
    const std::optional<bool> yes = co_await asked;
    if (!alive || !mounted() || yes != true) co_return;
  }
  setState([&] {
    _connecting = true;
    _connectStatus.reset();
  });
  bool connected = false;
  try {
    auto limited = withTimeout(splitTunnelingSeams().connectSplitTunnel(_ownedServices(), _rules),
                               kSplitTunnelConnectLimit);
    connected = (co_await limited).value_or(false);
  } catch (const std::exception& e) {
    kLog.warn("split connect failed: {}", e.what());
    connected = false;
  }
  if (!alive || !mounted()) co_return;
  setState([&] {
    _connecting = false;
    _connectStatus = tr(connected ? "split_tunnel_connected" : "split_tunnel_connect_failed");
  });
}

}  // namespace quelvo

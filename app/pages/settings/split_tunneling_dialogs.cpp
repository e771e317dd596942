#include "pages/settings/split_tunneling_dialogs.h"

#include <algorithm>

#include "localization/translations.h"
#include "models/split_tunnel_preset.h"
#include "services/split_routing/relay_routing_rule_validator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/navigator.h"
#include "widgets/notice_impression.h"
#include "widgets/scroll.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr double kDialogMaxWidth = 440;

Widget title(const std::string& text) {
  return Text(text,
              {.style = {.size = 19, .weight = FontWeight::semiBold, .color = Colors::white}});
}

Widget muted(const std::string& text, double size = 14) {
  return Text(text, {.style = {.size = size, .color = SplitColors::muted, .height = 1.35}});
}

// The dialog card: its body over a row of actions.
Widget card(Key key, Widget body, Widgets actions) {
  return SplitTheme(DialogCard(
      {.key = std::move(key),
       .maxWidth = kDialogMaxWidth,
       .padding = EdgeInsets::all(22),
       .decoration = BoxDecoration{.color = SplitColors::sheet,
                                   .border = {1, SplitColors::outline},
                                   .radius = BorderRadius::circular(20)},
       .child = Column(
           {Flexible(std::move(body)), SizedBox(0, 16),
            Row(std::move(actions), {.mainAxisAlignment = MainAxisAlignment::end, .spacing = 8})},
           {.crossAxisAlignment = CrossAxisAlignment::stretch,
            .mainAxisSize = MainAxisSize::min})}));
}

Widget cancelButton(Key key, std::function<void()> onPressed) {
  return TextButton({.key = std::move(key),
                     .label = tr("cancel"),
                     .onPressed = std::move(onPressed),
                     .foreground = SplitColors::muted});
}

Widget primaryButton(Key key, const std::string& label, std::function<void()> onPressed) {
  return FilledButton({.key = std::move(key),
                       .label = label,
                       .onPressed = std::move(onPressed),
                       .background = SplitColors::accent,
                       .foreground = Colors::white});
}

// One exclusive choice: a radio, a title and an optional line below.
Widget choice(Key key, bool selected, const std::string& text, std::function<void()> pick,
              const std::string& below = {}) {
  Widgets lines{Text(text, {.style = {.size = 15, .color = Colors::white}})};
  if (!below.empty()) lines.push_back(muted(below, 12));
  return ControlRow(
      {.role = SemanticsRole::radioButton,
       .title = text,
       .subtitle = below,
       .checked = selected,
       .onToggle = pick,
       .child = GestureDetector(
           {.key = std::move(key),
            .onTap = pick,
            .child = Padding(EdgeInsets::symmetric(0, 4),
                             Row({Radio({.selected = selected,
                                         .onSelected = pick,
                                         .activeColor = SplitColors::accent}),
                                  SizedBox(8, 0),
                                  Expanded(Column(std::move(lines),
                                                  {.crossAxisAlignment = CrossAxisAlignment::start,
                                                   .mainAxisSize = MainAxisSize::min}))}))})});
}

// The destination label, the direct choice, then one choice per destination.
void addDestinationChoices(Widgets& out, const std::string& keyPrefix,
                           const ActiveServiceList& destinations, const ServiceLabel& label,
                           const std::optional<std::string>& chosen,
                           const std::function<void(std::optional<std::string>)>& pick) {
  out.push_back(muted(tr("split_tunnel_rule_destination_label"), 13));
  out.push_back(choice(Key(keyPrefix + "direct"), !chosen, tr("split_tunnel_direct"),
                       [pick] { pick(std::nullopt); }));
  for (const auto& service : destinations) {
    if (!service) continue;
    const std::string id = service->id;
    out.push_back(choice(Key(keyPrefix + id), chosen == id, label ? label(*service) : id,
                         [pick, id] { pick(id); }));
  }
}

// A dialog card whose body scrolls when the window is short.
Widget scrollingCard(Key key, Widgets column, double spacing, Widgets actions) {
  Widget body = ScrollView(
      {.child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = spacing}),
       .shrinkWrap = true});
  return card(std::move(key), std::move(body), std::move(actions));
}

template <class T>
Task<std::optional<T>> showAnswering(BuildContext& context, std::string name,
                                     std::function<Widget(std::function<void(std::any)>)> make) {
  DialogOptions o;
  o.name = std::move(name);
  o.builder = [make](BuildContext& c) {
    NavigatorState* nav = navigatorOf(c);
    // A second tap before the route is gone must not pop the page below.
    auto answered = std::make_shared<bool>(false);
    return make([nav, answered](std::any answer) {
      if (!nav || *answered) return;
      *answered = true;
      nav->pop(std::move(answer));
    });
  };
  return showDialog<T>(context, std::move(o));
}

std::string label(const std::optional<VPNProtocolType>& type) {
  return type ? std::string(displayLabel(*type)) : std::string();
}

}  // namespace

// ---- rule form ----

std::unique_ptr<StateBase> RuleFormDialog::createState() const {
  return std::make_unique<RuleFormDialogState>();
}

void RuleFormDialogState::initState() {
  _controller = std::make_unique<TextEditingController>(
      widget().existing ? widget().existing->target : std::string());
  if (widget().existing) _destinationServiceId = widget().existing->destinationServiceId;
}

void RuleFormDialogState::_submit() {
  const RelayRuleValidation v = RelayRoutingRuleValidator::validate(_controller->text());
  if (!v.isValid || !v.normalized || !v.targetType) {
    setState([&] { _errorKey = v.errorKey; });
    return;
  }
  if (widget().onSave) widget().onSave({*v.normalized, *v.targetType, _destinationServiceId});
}

Widget RuleFormDialogState::build(BuildContext&) {
  const RuleFormDialog& w = widget();
  Widgets column{
      title(tr(w.existing ? "split_tunnel_edit_rule" : "split_tunnel_add_rule")),
      TextField({.key = Key("split-tunnel-rule-target-field"),
                 .controller = _controller.get(),
                 .hint = tr("split_tunnel_rule_target_hint"),
                 .keyboard = KeyboardKind::url,
                 .autofocus = true,
                 .onSubmitted = [this](const std::string&) { _submit(); }}),
  };
  if (_errorKey) {
    column.push_back(NoticeImpression(
        {.key = Key("split-tunnel-rule-error"),
         .reason = *_errorKey,
         .severity = "error",
         .presentation = "field",
         .child = Text(tr(*_errorKey), {.style = {.size = 13, .color = SplitColors::red}})}));
  }
  column.push_back(SizedBox(0, 4));
  addDestinationChoices(column, "split-tunnel-destination-", w.destinations, w.serviceLabel,
                        _destinationServiceId, [this](std::optional<std::string> id) {
                          setState([&] { _destinationServiceId = std::move(id); });
                        });
  return scrollingCard(
      Key("split-tunnel-rule-form"), std::move(column), 10,
      {cancelButton(Key("split-tunnel-rule-cancel"), w.onCancel),
       primaryButton(Key("split-tunnel-rule-save"), tr("save"), [this] { _submit(); })});
}

Task<std::optional<RuleFormResult>> showRuleFormDialog(BuildContext& context,
                                                       std::optional<RelayRoutingRule> existing,
                                                       ActiveServiceList destinations,
                                                       ServiceLabel serviceLabel) {
  return showAnswering<RuleFormResult>(
      context, "split-tunnel-rule-form", [=](std::function<void(std::any)> answer) {
        auto dialog = std::make_shared<RuleFormDialog>();
        dialog->existing = existing;
        dialog->destinations = destinations;
        dialog->serviceLabel = serviceLabel;
        dialog->onSave = [answer](RuleFormResult r) { answer(std::any(std::move(r))); };
        dialog->onCancel = [answer] { answer(std::any()); };
        return Widget(std::move(dialog));
      });
}

// ---- preset dialog ----

std::unique_ptr<StateBase> PresetDialog::createState() const {
  return std::make_unique<PresetDialogState>();
}

void PresetDialogState::_submit() {
  if (widget().onApply) widget().onApply({_presetId, _destinationServiceId});
}

Widget PresetDialogState::build(BuildContext&) {
  const PresetDialog& w = widget();
  Widgets column{title(tr("split_tunnel_preset_dialog_title")),
                 muted(tr("split_tunnel_preset_list_label"), 13)};
  for (const auto& preset : generalSplitTunnelPresets()) {
    const std::string id = preset.id;
    column.push_back(choice(
        Key("split-tunnel-preset-" + id), _presetId == id, tr(preset.nameKey),
        [this, id] { setState([&] { _presetId = id; }); }, tr(preset.descriptionKey)));
  }
  column.push_back(muted(tr("split_tunnel_preset_disclaimer"), 12));
  addDestinationChoices(column, "split-tunnel-preset-destination-", w.destinations, w.serviceLabel,
                        _destinationServiceId, [this](std::optional<std::string> id) {
                          setState([&] { _destinationServiceId = std::move(id); });
                        });
  return scrollingCard(Key("split-tunnel-preset-dialog"), std::move(column), 8,
                       {cancelButton(Key("split-tunnel-preset-cancel"), w.onCancel),
                        primaryButton(Key("split-tunnel-preset-apply"),
                                      tr("split_tunnel_apply_preset"), [this] { _submit(); })});
}

Task<std::optional<PresetApplyResult>> showPresetDialog(BuildContext& context,
                                                        ActiveServiceList destinations,
                                                        ServiceLabel serviceLabel) {
  return showAnswering<PresetApplyResult>(
      context, "split-tunnel-preset-dialog", [=](std::function<void(std::any)> answer) {
        auto dialog = std::make_shared<PresetDialog>();
        dialog->destinations = destinations;
        dialog->serviceLabel = serviceLabel;
        dialog->onApply = [answer](PresetApplyResult r) { answer(std::any(std::move(r))); };
        dialog->onCancel = [answer] { answer(std::any()); };
        return Widget(std::move(dialog));
      });
}

// ---- protocol switch ----

std::string splitTunnelProtocolSwitchText(const SplitTunnelProtocolPlan& plan) {
  std::string text = tr("split_tunnel_protocol_switch_body",
                        {{"exit", label(plan.planned)}, {"current", label(plan.current)}});
  if (plan.currentCannotExclude()) {
    text += " " + tr("split_tunnel_protocol_not_supported", {{"current", label(plan.current)}});
  }
  return text;
}

std::string splitTunnelUnavailableText() {
  std::string protocols;
  for (VPNProtocolType type : splitTunnelXrayFamily()) {
    if (!protocols.empty()) protocols += ", ";
    protocols += displayLabel(type);
  }
  return tr("split_tunnel_exclusions_unavailable", {{"protocols", protocols}});
}

Widget SplitTunnelProtocolSwitchDialog(const SplitTunnelProtocolPlan& plan,
                                       std::function<void(bool)> answer) {
  Widget body = Column(
      {title(tr("split_tunnel_protocol_switch_title")), SizedBox(0, 10),
       Text(splitTunnelProtocolSwitchText(plan),
            {.style = {.size = 14, .color = SplitColors::muted, .height = 1.4}})},
      {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
  return card(
      Key("split-tunnel-protocol-switch-dialog"), std::move(body),
      {cancelButton(Key("split-tunnel-protocol-switch-cancel"), [answer] { answer(false); }),
       primaryButton(Key("split-tunnel-protocol-switch-continue"), tr("continue"),
                     [answer] { answer(true); })});
}

Task<std::optional<bool>> showSplitTunnelProtocolSwitchDialog(BuildContext& context,
                                                              SplitTunnelProtocolPlan plan) {
  return showAnswering<bool>(
      context, "split-tunnel-protocol-switch-dialog", [plan](std::function<void(std::any)> answer) {
        return SplitTunnelProtocolSwitchDialog(plan, [answer](bool yes) { answer(std::any(yes)); });
      });
}

}  // namespace quelvo

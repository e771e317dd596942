// What the relay rules page draws: the app bar, the heading, the error, and then the shared-only
// notice, the rules block or the no-service texts. The rules block holds the one-service note,
// the Russian direct card, the per-device switch, the rule list, the add and preset buttons, the
// quick preset chips and the connect button with its status line.
#include "localization/translations.h"
#include "pages/settings/split_tunneling_page_state.h"
#include "pages/split/location_split_view.h"
#include "utils/app_bar_inset.h"
#include "utils/my_navigator.h"
#include "widgets/app_icons.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/semantics.h"
#include "widgets/snack_bar.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/split/split_page_layout.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

constexpr double kContentMaxWidth = 760;

Widget bar(BuildContext& context) {
  BuildContext* at = &context;
  return BackTitleBar(*at, tr("split_tunneling"), Key("split-tunnel-back"), false);
}

Widget heading(const std::string& text, double size = 22) {
  return Text(text, {.style = {.size = size, .weight = FontWeight::bold, .color = Colors::white}});
}

Widget outlined(Key key, IconData icon, const std::string& label, std::function<void()> action) {
  return OutlinedButton({.key = std::move(key),
                         .label = label,
                         .icon = icon,
                         .onPressed = std::move(action),
                         .foreground = SplitColors::accent});
}

}  // namespace

Widget SplitTunnelingPageState::build(BuildContext& context) {
  const double top = mediaOf(context).padding.top + kToolbarHeight;
  Widget body;
  if (_loading) {
    body = Center(Spinner({.key = Key("split-tunnel-loading"), .color = SplitColors::accent}));
  } else {
    Widgets list;
    list.push_back(heading(tr("split_tunneling")));
    const bool onlyShared = _onlySharedServices();
    if (!onlyShared) {
      list.push_back(splitMuted(tr("split_tunnel_description")));
      list.push_back(splitMuted(tr("split_tunnel_fallback_note"), 12));
    }
    if (_error) {
      list.push_back(Text(*_error, {.key = Key("split-tunnel-error"),
                                    .style = {.size = 13, .color = SplitColors::red}}));
    }
    if (onlyShared) {
      if (Widget notice = splitTunnelingSeams().sharedSplitNotice()) {
        list.push_back(std::move(notice));
      }
    } else if (_sourceService() || _servicesFailed) {
      list.push_back(_rulesBlock());
    } else {
      list.push_back(splitCard({splitTitle(Icons::info, tr("split_tunnel_no_service_title")),
                                splitMuted(tr("split_tunnel_no_service_body"), 13)},
                               Key("split-tunnel-no-service")));
    }
    Widget content = SplitCardColumn(std::move(list), kContentMaxWidth);
    const Alive alive = this->alive();
    body = RefreshIndicator({.onRefresh = [this, alive]() -> Task<void> {
                               if (!alive) return readyTask();
                               return _load();
                             },
                             .child = ScrollView({.key = Key("split-tunnel-scroll"),
                                                  .padding = EdgeInsets::only(16, top + 8, 16, 24),
                                                  .child = std::move(content)})});
  }
  BuildContext* at = &context;
  Widget page = GestureDetector({.onTap = [at] { MyNavigator::_dismissKeyboard(*at); },
                                 .opaque = false,
                                 .child = BarOverBody(std::move(body), bar(context))});
  return SplitTheme(PrimaryBackground(SnackBarHost(std::move(page), false, _snackBars),
                                      BgType::simple, Key("split-tunnel-page")));
}

Widget SplitTunnelingPageState::_rulesBlock() {
  const bool owned = _sourceService() != nullptr;
  Widgets column;
  if (_ownedServices().size() == 1) {
    column.push_back(splitCard({splitTitle(Icons::info, tr("split_tunnel_one_service_title")),
                                splitMuted(tr("split_tunnel_one_service_direct"), 13),
                                splitMuted(tr("split_tunnel_one_service_needs_two"), 13)},
                               Key("split-tunnel-one-service")));
  }
  column.push_back(_ruDirectCard());
  column.push_back(_perDeviceCard());
  column.push_back(_rulesList());
  std::function<void()> add, preset;
  if (owned) {
    add = [this] { spawn(_addOrEditRule(), "split tunnel add rule"); };
    preset = [this] { spawn(_applyPreset(), "split tunnel preset"); };
  }
  column.push_back(
      Wrap({outlined(Key("split-tunnel-add-rule"), Icons::add, tr("split_tunnel_add_rule"), add),
            outlined(Key("split-tunnel-apply-preset"), app_icons::tune,
                     tr("split_tunnel_apply_preset"), preset)},
           {.spacing = 8, .runSpacing = 8}));
  column.push_back(_quickPresets());
  std::function<void()> connect;
  if (!_connecting && !_rules.empty()) connect = [this] { spawn(_connect(), "split connect"); };
  column.push_back(FilledButton({.key = Key("split-tunnel-connect"),
                                 .label = tr(_connecting ? "connecting" : "split_tunnel_connect"),
                                 .icon = Icons::powerSettings,
                                 .onPressed = std::move(connect),
                                 .background = SplitColors::accent.withAlpha(0.9),
                                 .height = 50,
                                 .expand = true,
                                 .radius = BorderRadius::circular(14)}));
  if (_connectStatus) {
    column.push_back(
        Text(*_connectStatus, {.key = Key("split-tunnel-connect-status"),
                               .style = {.size = 13, .color = SplitColors::muted, .height = 1.35},
                               .align = TextAlign::center}));
  }
  return Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min,
                                    .spacing = 14});
}

Widget SplitTunnelingPageState::_ruDirectCard() {
  const bool active = _isRuDirectPresetActive();
  std::function<void()> onTap;
  if (_sourceService()) onTap = [this] { spawn(_toggleRuDirectPreset(), "split ru direct"); };
  Widget card = Container(
      {.padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = active ? SplitColors::selected : SplitColors::card,
                                   .border = splitChoiceBorder(active),
                                   .radius = BorderRadius::circular(16)},
       .child = splitRuDirectCardContent(active)});
  return GestureDetector({.key = Key("split-ru-direct-preset-card"),
                          .onTap = onTap,
                          .enabled = static_cast<bool>(onTap),
                          .child = std::move(card)});
}

Widget SplitTunnelingPageState::_perDeviceCard() {
  return splitCard({splitTitle(app_icons::devices, tr("split_tunnel_per_device_title"),
                               Switch({.key = Key("split-per-device-toggle"),
                                       .value = _perDeviceOnly,
                                       .onChanged =
                                           [this](bool on) {
                                             spawn(_togglePerDeviceOnly(on),
                                                   "split tunnel per device");
                                           },
                                       .activeColor = SplitColors::accent,
                                       .label = tr("split_tunnel_per_device_title")})),
                    splitMuted(tr("split_tunnel_per_device_subtitle"), 13)},
                   Key("split-tunnel-per-device-card"),
                   _perDeviceOnly ? std::optional<Color>(SplitColors::accent) : std::nullopt);
}

Widget SplitTunnelingPageState::_destinationLabel(const RelayRoutingRule& rule) {
  if (rule.destinationType == RelayRuleDestinationType::service && rule.destinationServiceId &&
      !rule.destinationServiceId->empty()) {
    for (const auto& s : _services) {
      if (s && s->id == *rule.destinationServiceId) {
        return Row({Icon(app_icons::directions, {.size = 14, .color = SplitColors::accent}),
                    SizedBox(6, 0), Flexible(splitMuted(_serviceLabel(*s), 13))});
      }
    }
  }
  return Row({Icon(app_icons::block, {.size = 14, .color = SplitColors::muted}), SizedBox(6, 0),
              Flexible(splitMuted(tr("split_tunnel_direct"), 13))});
}

Widget SplitTunnelingPageState::_rulesList() {
  const std::vector<RelayRoutingRule> rules = _siteRules();
  if (rules.empty()) {
    return Padding(EdgeInsets::symmetric(0, 8),
                   Text(tr("split_tunnel_empty_state"), {.key = Key("split-tunnel-empty"),
                                                         .style = {.color = SplitColors::muted},
                                                         .align = TextAlign::center}));
  }
  Widgets rows;
  for (const auto& rule : rules) {
    if (!rows.empty()) rows.push_back(Divider({.space = 1, .color = SplitColors::outline}));
    const std::string key = "split-tunnel-rule-" + rule.id;
    std::function<void()> edit;
    if (rule.targetType != RelayRuleTargetType::app) {
      edit = [this, rule] { spawn(_addOrEditRule(rule), "split tunnel edit rule"); };
    }
    Widget row = Padding(
        EdgeInsets::only(14, 8, 4, 8),
        Row({Expanded(Column({Text(rule.target, {.style = {.size = 15,
                                                           .weight = FontWeight::medium,
                                                           .color = Colors::white}}),
                              _destinationLabel(rule)},
                             {.crossAxisAlignment = CrossAxisAlignment::start,
                              .mainAxisSize = MainAxisSize::min,
                              .spacing = 4})),
             IconButton({.key = Key(key + "-delete"),
                         .icon = Icons::delete_,
                         .onPressed = [this, rule] { spawn(_deleteRule(rule), "split delete"); },
                         .tooltip = tr("delete"),
                         .foreground = SplitColors::red})}));
    // One group per rule, so that its "Delete" says which rule it deletes.
    rows.push_back(Semantics({.role = SemanticsRole::group,
                              .label = rule.target,
                              .child = GestureDetector({.key = Key(key),
                                                        .onTap = edit,
                                                        .enabled = static_cast<bool>(edit),
                                                        .child = std::move(row)})}));
  }
  return Container(
      {.key = Key("split-tunnel-rules"),
       .decoration = BoxDecoration{.color = SplitColors::card,
                                   .border = {1, SplitColors::outline},
                                   .radius = BorderRadius::circular(16)},
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min})});
}

Widget SplitTunnelingPageState::_quickPresets() {
  const ActiveServicePtr source = _sourceService();
  Widgets chips;
  std::function<void()> androidAuto;
  if (source) {
    androidAuto = [this] { spawn(_applyAndroidAutoDirectPreset(), "split android auto"); };
  }
  chips.push_back(Chip({.key = Key("split-tunnel-preset-android-auto"),
                        .label = tr("split_preset_android_auto_direct"),
                        .icon = app_icons::car,
                        .onSelected = androidAuto}));
  for (const auto& preset : oneClickSplitTunnelPresets()) {
    std::function<void()> apply;
    if (source) {
      apply = [this, preset] {
        spawn(_applyPresetWithDestination(preset, _oneClickDestination(preset.id)),
              "split one-click preset");
      };
    }
    chips.push_back(splitPresetChip("split-preset-chip-", preset, std::move(apply)));
  }
  for (const auto& preset : russianSplitTunnelPresets()) {
    std::function<void()> apply;
    if (source) {
      apply = [this, preset] {
        std::optional<std::string> destination;
        if (preset.id == "youtube") {
          const ActiveServicePtr from = _sourceService();
          const ActiveServiceList others =
              from ? _availableDestinations(from->id) : ActiveServiceList{};
          if (!others.empty()) destination = others.front()->id;
        }
        spawn(_applyPresetWithDestination(preset, destination), "split quick preset");
      };
    }
    chips.push_back(splitPresetChip("split-quick-preset-", preset, std::move(apply)));
  }
  return splitQuickPresets(Key("split-tunnel-quick-presets"), std::move(chips));
}

}  // namespace quelvo

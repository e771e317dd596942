// The rules part of the location split page: rule cards with their order controls, the empty
// notice, the action buttons, the quick preset chips and the custom preset library; and the edits
// the screen makes to the configuration.
#include <fmt/format.h>

#include "localization/locale_tag.h"
#include "localization/translations.h"
#include "pages/split/location_split_state.h"
#include "pages/split/location_split_view.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/expandable_card.h"
#include "widgets/inherited.h"
#include "widgets/semantics.h"
#include "widgets/split/location_split_theme.h"

namespace quelvo {
namespace {

// Wider cards put name, arrow and field in one row.
constexpr double kRuleRowLayoutFrom = 550;

// An empty action is passed on as it is; the rule cards use that for a move that has nowhere to
// go.
Widget iconButton(Key key, IconData icon, const std::string& tooltip, std::function<void()> action,
                  Color color = Colors::white) {
  return IconButton({.key = std::move(key),
                     .icon = icon,
                     .onPressed = std::move(action),
                     .tooltip = tooltip,
                     .foreground = color});
}

Widget actionButton(Key key, IconData icon, const std::string& label, std::function<void()> action,
                    Color color = SplitColors::accent) {
  return OutlinedButton({.key = std::move(key),
                         .label = label,
                         .icon = icon,
                         .onPressed = std::move(action),
                         .foreground = color});
}

}  // namespace

Widget LocationSplitPageState::_emptyNotice() {
  return Padding(EdgeInsets::symmetric(0, 12),
                 Column({Icon(app_icons::directions, {.size = 32, .color = SplitColors::muted}),
                         SizedBox(0, 8),
                         Text(tr("location_split_empty"), {.style = {.color = SplitColors::muted},
                                                           .align = TextAlign::center})},
                        {.key = Key("location-split-empty"), .mainAxisSize = MainAxisSize::min}));
}

// Builds the card for rule i, which must be below the rule count because the access is unchecked.
// Keys are made from the preset id, not from i, so a card keeps its keys when the rule moves; this
// counts on one rule per preset.
Widget LocationSplitPageState::_ruleCard(size_t i) {
  const TrafficRule rule = c->rules[i];
  const std::string& p = rule.presetId;
  const bool block = rule.destination == "block";
  const size_t count = c->rules.size();
  std::function<void()> up, down, remove;
  // The first card gets no up action and the last no down action; a single rule gets neither. The
  // captured index is the one at build time, and the edit methods check it against the current
  // list.
  if (i > 0) up = [this, i] { _moveRule(i, i - 1); };
  if (i + 1 < count) down = [this, i] { _moveRule(i, i + 1); };
  remove = [this, i] { _removeRule(i); };
  Widget header =
      Row({Text(fmt::format("{:02}", i + 1),
                {.key = Key("rule-number-" + p),
                 .style = {.size = 13, .weight = FontWeight::bold, .color = SplitColors::accent}}),
           SizedBox(8, 0),
           Expanded(Text(tr("location_split_flow"),
                         {.style = {.size = 12, .color = SplitColors::muted}})),
           iconButton(Key("rule-up-" + p), app_icons::arrowUpward, tr("location_split_up"), up),
           iconButton(Key("rule-down-" + p), app_icons::arrowDown, tr("location_split_down"), down),
           iconButton(Key("rule-remove-" + p), Icons::close, tr("location_split_delete"), remove)});
  // Searches the configuration's own presets, so a catalogue preset that isn't among them gets no
  // edit button.
  const TrafficPreset* own = nullptr;
  for (const auto& preset : c->presets)
    if (preset.id == p) own = &preset;
  Widgets nameRow{
      Icon(Icons::public_, {.size = 18, .color = SplitColors::accent}), SizedBox(8, 0),
      Flexible(Text(name(p), {.style = {.weight = FontWeight::semiBold, .color = Colors::white}}))};
  if (own) {
    // A copy, because the pointer into c->presets can dangle once the list changes, while the tap
    // comes later.
    TrafficPreset preset = *own;
    nameRow.push_back(iconButton(Key("edit-" + p), app_icons::edit,
                                 tr("location_split_edit_custom"),
                                 [this, preset] { spawn(custom(preset), "split custom preset"); }));
  }
  Widget nameWidget = Row(std::move(nameRow), {.mainAxisSize = MainAxisSize::min});
  Widget field =
      destination(rule.destination, guarded([this, i](const std::string& v) { _pickRule(i, v); }),
                  Key("destination-" + p), true);
  // The width is known when layout runs, after this method has returned, so the builder captures
  // its widgets by value.
  Widget body = LayoutBuilder([nameWidget, field, block](BuildContext&, const Constraints& k) {
    // At exactly 550 the parts still stack; just above it they share one row.
    if (k.maxWidth > kRuleRowLayoutFrom) {
      return Row({Expanded(nameWidget), SizedBox(8, 0),
                  Icon(Icons::arrowForward,
                       {.size = 18, .color = block ? SplitColors::red : SplitColors::muted}),
                  SizedBox(8, 0), Expanded(field)});
    }
    return Column(
        {nameWidget, SizedBox(0, 8), field},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
  });
  // Read as one group, so that its "Delete" says which rule it deletes.
  return Semantics({.key = Key("rule-" + p),
                    .role = SemanticsRole::group,
                    .label = trArgs("split_exit_rule_n", {std::to_string(i + 1)}) + ", " + name(p),
                    .child = splitCard({header, body}, Key(p),
                                       block ? std::optional<Color>(SplitColors::red.withAlpha(0.7))
                                             : std::nullopt)});
}

Widget LocationSplitPageState::_actionButtons() {
  Widgets buttons;
  buttons.push_back(actionButton(Key("location-split-add"), Icons::add, tr("location_split_add"),
                                 [this] { spawn(add(), "split add"); }));
  buttons.push_back(actionButton(Key("location-split-custom"), app_icons::note,
                                 tr("location_split_custom"),
                                 [this] { spawn(custom(), "split custom preset"); }));
  if (appRoutes()) {
    buttons.push_back(actionButton(Key("location-split-add-apps"), app_icons::apps,
                                   tr("app_routes_add_linux"),
                                   [this] { spawn(editApps(), "split apps"); }));
  }
  // Shown while hasBlockRule() holds, last in the wrap and in the same red that marks a blocking
  // rule's card.
  if (hasBlockRule()) {
    buttons.push_back(actionButton(
        Key("location-split-blocked-sites"), app_icons::security,
        tr("location_split_blocked_sites"), [this] { _openBlockedSites(); }, SplitColors::red));
  }
  return Wrap(std::move(buttons), {.spacing = 8, .runSpacing = 8});
}

Widget LocationSplitPageState::_quickPresets() {
  Widgets chips;
  for (const auto& preset : oneClickSplitTunnelPresets()) {
    if (preset.id == "ir_banks_services_direct" && !_iranChipShown()) continue;
    std::function<void()> onSelected;
    // _applyOneClickRoutingPreset doesn't test saving itself, so the empty handler is what holds
    // this edit back during a save.
    if (!saving) {
      onSelected = [this, preset] {
        spawn(_applyOneClickRoutingPreset(preset), "split one-click preset");
      };
    }
    chips.push_back(splitPresetChip("split-preset-chip-", preset, std::move(onSelected)));
  }
  return splitQuickPresets(Key("location-split-quick-presets"), std::move(chips));
}

Widget LocationSplitPageState::_customLibrary() {
  Widgets rows;
  for (const auto& preset : c->presets) {
    // The id and the preset are copied into the handlers, as they run after this loop and perhaps
    // after the list has changed.
    const std::string id = preset.id;
    std::function<void()> remove;
    if (!saving) remove = [this, id] { spawn(_deleteCustomPreset(id), "split delete preset"); };
    // Networks and domains are stored apart but counted as one: 3 networks and 2 domains show 5.
    const size_t targets = preset.networks.size() + preset.domains.size();
    Widget row = GestureDetector(
        {.key = Key("library-" + id),
         .onTap = [this, preset] { spawn(custom(preset), "split custom preset"); },
         .child = Padding(
             EdgeInsets::symmetric(14, 6),
             Row({Expanded(Column(
                      {Text(preset.name,
                            {.style = {.weight = FontWeight::medium, .color = Colors::white}}),
                       splitMuted(std::to_string(targets) + " " + tr("location_split_targets"),
                                  12)},
                      {.crossAxisAlignment = CrossAxisAlignment::start,
                       .mainAxisSize = MainAxisSize::min})),
                  Icon(app_icons::edit, {.size = 18, .color = SplitColors::muted}),
                  iconButton(Key("delete-preset-" + id), Icons::delete_,
                             tr("location_split_delete"), remove, SplitColors::red)}))});
    // Groups the row under the preset's name, so that its delete button can be told apart from
    // those of other rows.
    rows.push_back(Semantics({.key = Key("library-row-" + id),
                              .role = SemanticsRole::group,
                              .label = preset.name,
                              .child = row}));
  }
  // An empty library still yields the card, with no rows in it.
  return ExpandableCard({.key = Key("location-split-library"),
                         .icon = app_icons::bookmarks,
                         .title = tr("location_split_custom_library"),
                         .subtitle = tr("location_split_custom_library_hint"),
                         .children = std::move(rows),
                         .background = SplitColors::card,
                         .accent = SplitColors::accent});
}

// ---- edits ----

void LocationSplitPageState::_pickEntry(const std::string& value) {
  setState([&] {
    // The old entry is kept before the overwrite, because followEntry runs with the new one
    // already in place and has to be told what it replaced.
    const std::string previous = c->entryServiceId;
    c->entryServiceId = value;
    followEntry(previous);
  });
}

void LocationSplitPageState::_pickOthers(const std::string& value) {
  // Tracked, and marked explicit below, even when the value is the one already in place.
  trackPick("others", value);
  setState([&] {
    c->others = value;
    othersExplicit = true;
  });
}

// The range check comes first, since the rule's preset id is read for trackPick before the edit.
// An index from an older build that is now past the end is ignored.
void LocationSplitPageState::_pickRule(size_t index, const std::string& value) {
  if (index >= c->rules.size()) return;
  trackPick("rule", value, c->rules[index].presetId);
  setState([&] { c->rules[index].destination = value; });
}

// Both indexes refer to the list before the move. From 0 to 2 in A, B, C the erase leaves B, C and
// the insert at 2, now the end, gives B, C, A; from 2 to 0 gives C, A, B. The range check on `to`
// keeps the insert position valid in the shortened list.
void LocationSplitPageState::_moveRule(size_t from, size_t to) {
  if (from >= c->rules.size() || to >= c->rules.size()) return;
  setState([&] {
    TrafficRule rule = c->rules[from];
    c->rules.erase(c->rules.begin() + static_cast<std::ptrdiff_t>(from));
    c->rules.insert(c->rules.begin() + static_cast<std::ptrdiff_t>(to), std::move(rule));
  });
}

// The preset itself stays in the configuration, so a custom one remains in the library without a
// rule; _deleteCustomPreset removes both.
void LocationSplitPageState::_removeRule(size_t index) {
  if (index >= c->rules.size()) return;
  setState([&] { c->rules.erase(c->rules.begin() + static_cast<std::ptrdiff_t>(index)); });
}

// One of three signs is enough: a Persian interface, country:IR in the catalogue, or a rule
// already using an Iranian preset. context() is read only after mounted() holds, so an unmounted
// state goes on to the other two.
bool LocationSplitPageState::_iranChipShown() const {
  // The interface locale as the view has it, deprecated codes mapped.
  if (mounted() && canonicalLanguageCode(localeOf(context()).locale) == "fa") return true;
  for (const auto& p : args().catalogPresets)
    if (p.id == "country:IR") return true;
  // The substring test covers the id _applyOneClickRoutingPreset composes,
  // custom:ir_banks_services_direct, so the chip stays once its rule exists.
  for (const auto& r : c->rules)
    if (r.presetId == "country:IR" || r.presetId.find("ir_banks") != std::string::npos) return true;
  return false;
}

}  // namespace quelvo

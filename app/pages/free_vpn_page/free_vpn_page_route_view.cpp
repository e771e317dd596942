// The free page's route panel: the exit abroad, the entry at home with its switch and the
// Russian entry cities, and split routing with its presets, rule chips and typed domains.
#include <map>
#include <utility>

#include "localization/translations.h"
#include "models/service_entry_cities.h"
#include "pages/free_vpn_page/free_vpn_page_state.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/free/free_elements.h"
#include "widgets/free/free_location_selector.h"
#include "widgets/free/free_problem_card.h"
#include "widgets/menu.h"
#include "widgets/signal_colors.h"
#include "widgets/text.h"
#include "widgets/text_field.h"

namespace quelvo {

namespace {

Widget freeRouteLine(const std::string& text, Key key = {}, Color color = kFreeMuted) {
  return Text(text, {.key = std::move(key), .style = {.size = 13, .color = color, .height = 1.35}});
}

// A title and text beside a control (a switch or a leading check box).
Widget freeRouteToggleRow(const std::string& title, const std::string& text, Widget control,
                          bool leading) {
  Widgets texts{
      Text(title, {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white}})};
  if (!text.empty()) texts.push_back(freeRouteLine(text));
  Widget column =
      Expanded(Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = 2}));
  if (leading) return Row({std::move(control), std::move(column)}, {.spacing = 10});
  return Row({std::move(column), std::move(control)}, {.spacing = 10});
}

}  // namespace

// Reads the state and changes none of it: edits happen in the callbacks, which are left unset
// where an edit isn't allowed.
Widgets FreeVpnPageState::_routeChildren() {
  Widgets out;
  out.push_back(Text(tr("free_route_title"),
                     {.style = {.size = 18, .weight = FontWeight::bold, .color = Colors::white}}));
  out.push_back(freeRouteLine(tr("free_route_text")));

  // While this is true, the card replaces the invalid-exit warning further down, so the same
  // trouble isn't told twice.
  const bool noSeats = _noSeats();
  if (noSeats) {
    FreeProblemCardOptions card{.text = tr("free_error_free_no_seats"),
                                .error = FreeVpnError{"free_no_seats", "", {}}};
    card.onTryShared = [this] { _upgrade(true, "no_seats_shared"); };
    out.push_back(
        Container({.key = Key("free-no-seats"), .child = FreeProblemCard(std::move(card))}));
  }

  // Home and abroad are judged against the policy, so exit and entry can't be edited without one.
  const bool editable = !_busy && _policy.has_value();
  const std::string country = _policy ? _policy->countryCode : std::string();
  // Covers unavailable cities too; the exit and entry selectors share this map.
  std::map<int64_t, std::string> flags;
  for (const auto& l : _locations)
    if (!l.countryCode.empty()) flags[l.cityId] = l.countryCode;

  const auto exits = _exits();
  // The key spells out route and home country, so it changes with either: cities {5, 9} and home
  // "RU" give "exit:[5,9]RU".
  FreeLocationSelectorOptions<int64_t> exit{
      .key = Key("exit:" + nlohmann::json(_cityIds).dump() + country),
      .decorationLabel = tr("free_exit_label"),
      .flagCodes = flags};
  // Set only for a valid exit, because the entries come from _exits() and don't hold a city that
  // is unavailable or lies in the home country.
  if (validExit()) exit.value = _cityIds.back();
  for (const auto& l : exits) exit.entries.push_back({l.cityId, l.label});
  if (editable) exit.onChanged = [this](int64_t id) { _chooseExit(id); };
  out.push_back(FreeLocationSelector(std::move(exit)));

  // Stays silent until a city is chosen.
  if (!_cityIds.empty() && !validExit() && !noSeats)
    out.push_back(
        freeRouteLine(tr("free_exit_invalid"), Key("free-exit-invalid"), signal_colors::warning));

  std::function<void(bool)> toggleEntry;
  // Without an exit abroad there is no route to put an entry before, so the switch gets no
  // callback.
  if (editable && !exits.empty()) toggleEntry = [this](bool on) { _setEntryEnabled(on); };
  out.push_back(freeRouteToggleRow(tr("free_entry_title"), tr("free_entry_text"),
                                   Switch({.key = Key("free-entry-switch"),
                                           .value = _entryCityId != 0,
                                           .onChanged = std::move(toggleEntry),
                                           .activeColor = kFreeAccentViolet,
                                           .label = tr("free_entry_title")}),
                                   false));

  // 0 means no entry. The switch above reads the same field, so it and this section agree without
  // a flag of their own.
  if (_entryCityId != 0) {
    bool homeAvailable = false;
    for (const auto& l : _locations)
      if (l.available && l.countryCode == country) homeAvailable = true;
    // A home city that is listed but unavailable doesn't count, so the line appears in that case
    // as well.
    if (_policy && !homeAvailable)
      out.push_back(freeRouteLine(tr("free_entry_none_home"), Key("free-entry-none-home")));

    if (country == "RU") {
      Widgets chips;
      for (const char* code : {"auto", "mow", "led", "ovb"}) {
        std::function<void()> select;
        // The mode is copied as a string and alive() is handed over with this, because the page
        // may be gone before the coroutine ends.
        if (editable)
          select = [this, mode = std::string(code)] {
            spawn(_selectRuEntryCityMode(this, alive(), mode), "free entry city");
          };
        chips.push_back(Chip({.key = Key(std::string("free-entry-city-chip-") + code),
                              .label = tr(entryCityLabelKey(code)),
                              .selected = _ruEntryMode == code,
                              .onSelected = std::move(select)}));
      }
      out.push_back(Column({freeRouteLine(tr("entry_city_label"), {}, Colors::white),
                            Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8})},
                           {.key = Key("free-entry-city-picker"),
                            .crossAxisAlignment = CrossAxisAlignment::start,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 8}));
    }

    // The last city is the exit, so the entry list leaves it out: with {5, 9}, picking 9 as entry
    // would make two equal cities, which _validSettings() refuses. An empty route leaves nothing
    // out.
    const std::optional<int64_t> last =
        _cityIds.empty() ? std::nullopt : std::optional<int64_t>(_cityIds.back());
    FreeLocationSelectorOptions<int64_t> entry{.key = Key("entry:" + std::to_string(_entryCityId)),
                                               .value = _entryCityId,
                                               .decorationLabel = tr("free_entry_label"),
                                               .flagCodes = flags};
    // Id 0 is the value _entryCityId uses for no entry, so this item needs no callback of its own.
    entry.entries.push_back({0, tr("free_entry_direct")});
    for (const auto& l : _locations)
      if (l.available && (!last || l.cityId != *last)) entry.entries.push_back({l.cityId, l.label});
    if (editable) entry.onChanged = [this](int64_t id) { _chooseEntry(id); };
    out.push_back(FreeLocationSelector(std::move(entry)));

    // An entry id can be set that _locations doesn't hold; the selector then has no item for it
    // and this line is added.
    if (!_location(_entryCityId))
      out.push_back(freeRouteLine(tr("free_entry_any"), Key("free-entry-any")));
  }

  // Splitting needs an entry city, where _rulesOrNull() sends the typed domains. _splitEnabled may
  // stay true with one city: the box then shows unchecked and the section is hidden, and both
  // return with a second city.
  const bool twoCities = _cityIds.size() == 2;
  std::function<void(bool)> toggleSplit;
  if (!_busy && twoCities) toggleSplit = [this](bool on) { _setSplit(on); };
  out.push_back(freeRouteToggleRow(tr("free_split_title"), "",
                                   Checkbox({.key = Key("free-split-checkbox"),
                                             .value = _splitEnabled && twoCities,
                                             .onChanged = std::move(toggleSplit),
                                             .activeColor = kFreeAccentViolet,
                                             .label = tr("free_split_title")}),
                                   true));
  if (_splitEnabled && twoCities) out.push_back(_splitSection());
  return out;
}

Widget FreeVpnPageState::_splitSection() {
  Widgets out;
  // Country "RU" gives the preset id "country:RU". Without a policy this stays empty, and the loop
  // below tests for that so a rule with an empty preset_id can't match.
  const std::string home = _policy ? "country:" + _policy->countryCode : std::string();
  // Tests _presets, not the offered ones, so the drop-down stays in place even when the rules
  // already use up what could be offered.
  if (!_presets.empty()) {
    std::vector<MenuEntry> items;
    for (const auto& p : _offeredPresets())
      items.push_back({.value = p.id, .label = _presetName(p)});
    std::function<void(const std::string&)> pick;
    if (!_busy) pick = [this](const std::string& id) { _addPreset(id); };
    // The key holds the rules, so it changes when a preset is added or a chip removed, just as the
    // offered items do.
    out.push_back(Dropdown({.key = Key("free-country-resources:" + nlohmann::json(_rules).dump()),
                            .items = std::move(items),
                            .hint = tr("free_split_presets"),
                            .onChanged = std::move(pick),
                            .fixedLabel = tr("free_split_presets")}));
  }
  // Without capabilities or limits the text is filled with 0.
  const int64_t rate = _capabilities && _capabilities->limits ? _capabilities->limits->rateMbps : 0;
  out.push_back(freeRouteLine(tr("free_split_text", {{"rate", std::to_string(rate)}})));
  bool directPriority = false;
  // Rules without a text preset_id are passed over; a single rule from the home preset is enough
  // to show the line.
  for (const auto& r : _rules) {
    const auto id = r.find("preset_id");
    if (!home.empty() && id != r.end() && id->is_string() && id->get<std::string>() == home)
      directPriority = true;
  }
  if (directPriority)
    out.push_back(
        freeRouteLine(tr("free_split_direct_priority"), Key("free-split-direct-priority")));
  if (!_rules.empty()) {
    Widgets chips;
    for (size_t i = 0; i < _rules.size(); ++i) {
      std::function<void()> remove;
      // The callback holds the index, not the rule, so it fits only the list as built here.
      // Removing rule 0 moves rule 1 to index 0, and the rebuild after the edit gives the chips
      // fresh indexes.
      if (!_busy) remove = [this, i] { _removeRule(i); };
      const std::string label = _ruleLabel(_rules[i]);
      chips.push_back(Chip({.key = Key("free-split-rule-" + std::to_string(i)),
                            .label = label,
                            .onDeleted = std::move(remove),
                            .deleteLabel = tr("free_split_remove", {{"name", label}})}));
    }
    out.push_back(Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8}));
  }
  // Every edit rebuilds the page, so the main button follows the typed text.
  out.push_back(TextField({.key = Key("free-split-domains"),
                           .controller = &_domains,
                           .label = tr("free_split_domains"),
                           .hint = "example.com",
                           .minLines = 2,
                           .maxLines = 5,
                           .enabled = !_busy,
                           .onChanged = [this](const std::string&) { setState([] {}); }}));
  return Column(std::move(out), {.key = Key("free-split-section"),
                                 .crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min,
                                 .spacing = 10});
}

}  // namespace quelvo

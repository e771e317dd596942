// The program group editor: loading the programs, the rows (their order fixed at the first build),
// ticking, and the group it answers.
#include "pages/settings/app_route_preset_editor_page.h"

#include <algorithm>
#include <any>
#include <exception>

#include "foundation/log.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "pages/split/location_split_destination.h"
#include "services/split_routing/app_route_preset_store.h"
#include "utils/app_bar_inset.h"
#include "utils/my_navigator.h"
#include "widgets/back_title_bar.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/others/primary_background.h"
#include "widgets/scroll.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/texts/texts.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

constexpr Logger kAppRoutePresetEditorPageLog("APP_ROUTES");
constexpr double kRowIconSize = 36;
constexpr double kAppRoutePresetEditorPageRowHeight = 64;

bool contains(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}

// Returns null both while the list is still loading and when the program is not in it. The pointer
// leads into the list itself, so it is good only until _apps is replaced or reset.
const InstalledAppInfo* appOf(const std::optional<std::vector<InstalledAppInfo>>& apps,
                              const std::string& key) {
  if (!apps) return nullptr;
  auto it = std::find_if(apps->begin(), apps->end(),
                         [&](const InstalledAppInfo& a) { return a.packageName == key; });
  return it == apps->end() ? nullptr : &*it;
}

}  // namespace

std::unique_ptr<StateBase> AppRoutePresetEditorPage::createState() const {
  return std::make_unique<AppRoutePresetEditorPageState>();
}

Widget MakeAppRoutePresetEditorPage(AppRoutePresetEditorArgs args) {
  return make<AppRoutePresetEditorPage>(std::move(args));
}

void AppRoutePresetEditorPageState::initState() {
  const auto& preset = args().preset;
  _name.setText(preset ? preset->name : tr("app_routes_default_name"));
  if (preset) {
    _picked = preset->packages;
    // Labels saved with the group are kept so that a program no longer installed can still be
    // shown by name.
    for (const auto& [key, label] : preset->labels) _labels[key] = label;
  }
  // A mode given by the caller wins over the one stored in the group; with neither, no mode is
  // selected.
  _selectedMode = args().mode ? args().mode : preset ? preset->selectedMode : std::nullopt;
  spawn(_reloadApps(), "app route programs");
}

Task<void> AppRoutePresetEditorPageState::_reloadApps() {
  // Remembered so that, after the wait, a result for the other setting of the system switch can be
  // recognised and dropped.
  const bool system = _showSystemApps;
  const Alive alive = this->alive();
  std::vector<InstalledAppInfo> list;
  if (args().loadApps) {
    // A failed load ends as an empty list, not as a missing one: the spinner goes away, and the
    // programs already picked can still be listed and unticked.
    try {
      auto loading = args().loadApps(system);
      list = co_await loading;
    } catch (const std::exception& e) {
      kAppRoutePresetEditorPageLog.debug("program list failed: {}", e.what());
      list.clear();
    }
  }
  if (!alive || !mounted() || _showSystemApps != system) co_return;  // gone, or a newer load
  if (!AppRoutePresetStore::_linuxApp())
    list = AndroidInstalledApps::ensureSystemProjectionApps(std::move(list));
  // The application's own entry is removed last, after the list has been completed, so that step
  // cannot leave it in.
  std::erase_if(list,
                [&](const InstalledAppInfo& a) { return a.packageName == args().ownPackageName; });
  setState([&] { _apps = std::move(list); });
}

void AppRoutePresetEditorPageState::_toggleSystemApps(bool on) {
  if (on == _showSystemApps) return;
  setState([&] {
    _showSystemApps = on;
    // An empty _apps means "loading" to build, so the spinner replaces the old list at once. The
    // flag has to change before the reload starts, because _reloadApps reads it to choose what to
    // load.
    _apps.reset();
  });
  spawn(_reloadApps(), "app route programs");
}

// Puts the rows in three groups: programs picked at opening and installed, in list order; those
// picked but absent from the list, in picked order; then the rest. With a, b, c installed and c, x
// picked at opening, the rows are c, x, a, b.
std::vector<AppRoutePresetEditorPageState::ProgramRow> AppRoutePresetEditorPageState::_rows()
    const {
  // Static, so the reference taken below has something lasting to refer to when no list is loaded.
  static const std::vector<InstalledAppInfo> kNone;
  const std::vector<InstalledAppInfo>& apps = _apps ? *_apps : kNone;
  // Grouping uses the picks from the opening, not the current ones, so a row does not jump away
  // under the pointer when it is ticked.
  const std::vector<std::string> atOpen = _pickedAtOpen.value_or(_picked);
  const auto installed = [&](const std::string& key) {
    return std::any_of(apps.begin(), apps.end(),
                       [&](const InstalledAppInfo& a) { return a.packageName == key; });
  };
  std::vector<ProgramRow> rows;
  for (const auto& a : apps)
    if (contains(atOpen, a.packageName)) rows.push_back({a.packageName, a.label});
  for (const auto& key : atOpen) {
    if (installed(key)) continue;
    auto label = _labels.find(key);
    // A missing or empty saved label falls back to the key, so the row still has a title.
    rows.push_back({key, label != _labels.end() && !label->second.empty() ? label->second : key});
  }
  for (const auto& a : apps)
    if (!contains(atOpen, a.packageName)) rows.push_back({a.packageName, a.label});
  // Blanks around the query are dropped and case is ignored: " Mail " becomes "mail" and finds "My
  // Mail". A query of blanks alone filters nothing.
  const std::string query = unicodeLower(trimAscii(_query, kLineBlanks));
  if (!query.empty()) {
    // A row is removed only when neither its label nor its key contains the query, so searching by
    // package name works too.
    std::erase_if(rows, [&](const ProgramRow& r) {
      return unicodeLower(r.label).find(query) == std::string::npos &&
             unicodeLower(r.key).find(query) == std::string::npos;
    });
  }
  return rows;
}

bool AppRoutePresetEditorPageState::picked(const std::string& key) const {
  return contains(_picked, key);
}

void AppRoutePresetEditorPageState::_tick(const ProgramRow& row, bool on) {
  setState([&] {
    if (on) {
      // Keeps _picked free of duplicates, which the count on the button and the saved list rely
      // on.
      if (!picked(row.key)) _picked.push_back(row.key);
      // The label is stored at ticking so that _done can name the program even if the list is
      // reloaded without it.
      _labels[row.key] = row.label;
    } else {
      std::erase(_picked, row.key);  // the label stays
    }
  });
}

void AppRoutePresetEditorPageState::_done() {
  // An empty group is not returned: the page stays open and the bottom bar shows the message.
  if (_picked.empty()) {
    setState([&] { _pickRequired = true; });
    return;
  }
  const auto& preset = args().preset;
  // Programs kept from the edited group stay in their old order, and new ones follow in the order
  // they were ticked. If the group was a, b, c and a was unticked and ticked again, _picked is b,
  // c, a, yet the result is a, b, c.
  std::vector<std::string> packages;
  if (preset) {
    for (const auto& key : preset->packages)
      if (picked(key)) packages.push_back(key);
  }
  for (const auto& key : _picked)
    if (!contains(packages, key)) packages.push_back(key);
  std::string name = trimAscii(_name.text(), kLineBlanks);
  if (name.empty()) name = tr("app_routes_default_name");
  // Derived from the mode: bypass goes "direct" and allowlist uses the caller's destination.
  // Without a mode an edited group keeps its own destination, and a new one gets an empty string.
  std::string destination;
  if (_selectedMode == "bypass") {
    destination = "direct";
  } else if (_selectedMode == "allowlist") {
    destination = args().allowlistDestination;
  } else if (preset) {
    destination = preset->destination;
  }
  // Each program gets the name from the loaded list first, then the remembered one, then its key.
  // This has to run before packages is moved into the result.
  std::vector<std::pair<std::string, std::string>> labels;
  for (const auto& key : packages) {
    std::string label = key;
    if (const InstalledAppInfo* app = appOf(_apps, key)) {
      label = app->label;
    } else if (auto known = _labels.find(key); known != _labels.end() && !known->second.empty()) {
      label = known->second;
    }
    labels.emplace_back(key, std::move(label));
  }
  AppRoutePreset result(preset ? preset->id : args().newId, std::move(name), std::move(packages),
                        std::move(destination), std::move(labels));
  result.selectedMode = _selectedMode;
  // The page that opened the editor receives a std::any holding an AppRoutePreset, and must cast
  // to exactly that type.
  MyNavigator::pop(context(), std::any(std::move(result)));
}

Widget AppRoutePresetEditorPageState::build(BuildContext& context) {
  if (!_pickedAtOpen) _pickedAtOpen = _picked;  // fixes the order of rows for the visit
  const bool programs = AppRoutePresetStore::_linuxApp();
  BuildContext* at = &context;
  Widget bar =
      BackTitleBar(*at, tr(programs ? "app_routes_picker_title_linux" : "app_routes_picker_title"),
                   Key("app-routes-back"), false);

  // The chips act as a choice that can be undone: tapping the selected one clears the mode,
  // tapping the other replaces it. The callback keeps the mode as a bare pointer, so callers must
  // pass string literals or other lasting text.
  const auto modeChip = [this](const char* mode, const char* label, const char* key) {
    const bool selected = _selectedMode == mode;
    return Chip({.key = Key(key),
                 .label = tr(label),
                 .selected = selected,
                 .onSelected = [this, mode, selected] {
                   setState([&] {
                     if (selected) {
                       _selectedMode.reset();
                     } else {
                       _selectedMode = mode;
                     }
                   });
                 }});
  };
  Widgets chips{modeChip("bypass", "split_app_mode_bypass", "app-routes-mode-bypass"),
                modeChip("allowlist", "split_app_mode_allowlist", "app-routes-mode-allowlist")};
  // The system switch is offered only outside the Linux variant.
  if (!programs) {
    chips.push_back(Chip({.key = Key("app-routes-show-system-apps"),
                          .label = tr("app_picker_show_system"),
                          .selected = _showSystemApps,
                          .onSelected = [this] { _toggleSystemApps(!_showSystemApps); }}));
  }

  Widget list;
  // A missing list means loading, while a loaded list without rows, also after a search that finds
  // nothing, shows the "none found" text.
  if (!_apps) {
    list = Center(Spinner({.color = SplitColors::accent}), Key("app-routes-loading"));
  } else {
    // The item builder runs after build has returned, so it shares ownership of the rows; a
    // reference to a local vector would dangle.
    auto rows = std::make_shared<std::vector<ProgramRow>>(_rows());
    if (rows->empty()) {
      list = Center(Text(tr("app_routes_none_found"), {.key = Key("app-routes-none-found"),
                                                       .style = {.color = SplitColors::muted}}));
    } else {
      list = ListView({.key = Key("app-routes-list"),
                       .padding = EdgeInsets::symmetric(16, 4),
                       .itemCount = static_cast<int>(rows->size()),
                       .itemBuilder = [this, rows](BuildContext&, int i) {
                         return _row((*rows)[static_cast<size_t>(i)]);
                       }});
    }
  }

  // The bar lies over the body, so the head must leave room for the system inset and the toolbar
  // itself, or the name field would sit beneath them.
  const double top = mediaOf(context).padding.top + kToolbarHeight;
  Widget head = Padding(
      EdgeInsets::only(16, top + 8, 16, 8),
      Column({TextField({.key = Key("app-routes-name"),
                         .controller = &_name,
                         .label = tr("location_split_name")}),
              Wrap(std::move(chips), {.spacing = 8, .runSpacing = 8}),
              TextField(
                  {.key = Key("app-routes-search"),
                   .hint = tr(programs ? "app_routes_search_linux" : "app_routes_search"),
                   .prefixIcon = Icons::search,
                   .onChanged = [this](const std::string& q) { setState([&] { _query = q; }); }})},
             {.crossAxisAlignment = CrossAxisAlignment::stretch,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 12}));
  Widget page =
      Column({Expanded(BarOverBody(Column({head, Expanded(std::move(list))},
                                          {.crossAxisAlignment = CrossAxisAlignment::stretch}),
                                   bar)),
              _bottomBar()},
             {.crossAxisAlignment = CrossAxisAlignment::stretch});
  return SplitTheme(PrimaryBackground(page, BgType::simple, Key("app-routes-page")));
}

Widget AppRoutePresetEditorPageState::_row(const ProgramRow& row) {
  std::vector<std::string> parts{row.key};
  const bool installed = appOf(_apps, row.key) != nullptr;
  // The Android Auto hint takes the place of the "not installed" note, so that row shows the hint
  // whether or not the program is in the list.
  if (row.key == kAndroidAutoPackage) {
    parts.push_back(tr("app_routes_android_auto_bypass_hint"));
  } else if (!installed) {
    parts.push_back(tr("app_routes_not_installed"));
  }
  if (auto other = args().usedByOtherPresets.find(row.key);
      other != args().usedByOtherPresets.end()) {
    parts.push_back(tr("app_routes_in_preset", {{"name", other->second}}));
  }
  std::string subtitle;
  // The separator is added only once there is text before it: a single part stays "key", two
  // become "key · note".
  for (const auto& p : parts) subtitle += (subtitle.empty() ? "" : " · ") + p;
  const bool on = picked(row.key);
  // One callback serves the checkbox, the tap area and the control row. It copies the row and the
  // state seen at build, so calling it twice before a rebuild sets the same value twice instead of
  // flipping back.
  const auto toggle = [this, row, on] { _tick(row, !on); };
  Widget content = Row(
      {MakeAppRouteIcon(row.key, kRowIconSize, args().loadIcon), SizedBox(12, 0),
       Expanded(Column(
           {Text(row.label,
                 {.style = {.size = 15, .weight = FontWeight::medium, .color = Colors::white},
                  .maxLines = 1,
                  .overflow = TextOverflow::ellipsis}),
            Text(subtitle, {.style = {.size = 12, .color = SplitColors::muted},
                            .maxLines = 1,
                            .overflow = TextOverflow::ellipsis})},
           {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min})),
       Checkbox({.value = on,
                 .onChanged = [toggle](bool) { toggle(); },
                 .activeColor = SplitColors::accent})});
  return ControlRow(
      {.role = SemanticsRole::checkBox,
       .title = row.label,
       .subtitle = subtitle,
       .checked = on,
       .onToggle = toggle,
       .child = MakeTvFocusRing(
           GestureDetector({.key = Key("app-routes-item-" + row.key),
                            .onTap = toggle,
                            .child = SizedBox(
                                {.height = kAppRoutePresetEditorPageRowHeight, .child = content})}),
           12)});
}

Widget AppRoutePresetEditorPageState::_bottomBar() {
  Widgets column;
  // _pickRequired stays set after a failed attempt; the second condition hides the message as soon
  // as something is ticked and brings it back if the selection becomes empty again.
  if (_pickRequired && _picked.empty()) {
    column.push_back(
        Text(tr("app_routes_pick_required"), {.key = Key("app-routes-pick-required"),
                                              .style = {.size = 13, .color = SplitColors::red}}));
    column.push_back(SizedBox(0, 8));
  }
  // Counts all picks, including those the search hides or that are not installed, because _done
  // returns them too.
  const std::string label = tr("app_routes_done") + " · " +
                            trArgs("app_routes_selected", {std::to_string(_picked.size())});
  column.push_back(FilledButton(
      {.key = Key("app-routes-done"),
       .child =
           Row({Icon(Icons::check, {.size = 20, .color = Colors::white}), SizedBox(10, 0),
                Flexible(Text(
                    label,
                    {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white},
                     .maxLines = 1,
                     .overflow = TextOverflow::ellipsis}))},
               {.mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min}),
       .onPressed = [this] { _done(); },
       .background = SplitColors::accent.withAlpha(0.9),
       .height = 52,
       .expand = true,
       .radius = BorderRadius::circular(14)}));
  return Container(
      {.padding = EdgeInsets::only(16, 10, 16, 16),
       .color = SplitColors::background.withAlpha(0.94),
       .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min})});
}

}  // namespace quelvo

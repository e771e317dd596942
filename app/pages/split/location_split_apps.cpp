// The application section of the location split page: the hero card with its two modes, one card
// per program group, the trip to the group editor and back, deleting a group and the destination
// that the allowlist mode gives a group. Nothing here is stored until the page is saved.
#include <algorithm>
#include <any>
#include <chrono>
#include <map>

#include "foundation/app_id.h"
#include "foundation/scheduler.h"
#include "localization/ascii_trim.h"
#include "localization/text_case.h"
#include "localization/translations.h"
#include "pages/settings/app_route_preset_editor_page.h"
#include "pages/split/location_split_apps_cards.h"
#include "pages/split/location_split_state.h"
#include "pages/split/location_split_view.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/split_routing/linux_programs.h"
#include "services/telemetry/app_action_events.h"
#include "utils/page_registry.h"
#include "widgets/animation.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/split/location_split_theme.h"
#include "widgets/text.h"

namespace quelvo {
namespace {

constexpr auto kModeCardAnimation = std::chrono::milliseconds(160);

// Counts a service as Russian if it is marked as an automatic pair entry, whatever its flag, or if
// its flag reads RU after trimming and upper-casing, so "ru" matches as well.
bool ruLike(const ActiveService& s) {
  return s.isRuAutoPairEntry || upperAscii(trimAscii(s.flag, kLineBlanks)) == "RU";
}

}  // namespace

// The loader captures nothing from the page, so an icon still loading may hold it after the page
// state is gone.
AppIconLoader LocationSplitPageState::_loadIcon() const {
  return [](std::string key) { return AndroidInstalledApps::getAppIcon(std::move(key)); };
}

// Where appRoutes() is false the daemon is not asked and the answer is true; otherwise it depends
// on what the daemon offers.
bool LocationSplitPageState::linuxKestrixForApps() const {
  return !appRoutes() || LinuxDaemonVPNProtocol::daemonOffers();
}

bool LocationSplitPageState::otherVpnForApps() const { return c->appDestinations.has_value(); }

// Picks the service that groups go through in allowlist mode. An exit other than the entry is
// looked for in a fixed order: the entry's paired exit, the destination of all other traffic, the
// first fitting rule, and for a Russian entry the single service abroad. If none fits, the entry
// itself is used.
std::string LocationSplitPageState::appAllowlistDestination() const {
  const std::string& entryId = c->entryServiceId;
  const ActiveServiceList mine = owned();
  const auto ownedId = [&](const std::string& id) {
    return std::any_of(mine.begin(), mine.end(), [&](const auto& s) { return s->id == id; });
  };
  // An empty result means no usable entry service. A group that gets it has no destination, and
  // its field then shows a placeholder.
  if (!AppRoutePreset::isServiceId(entryId) || !ownedId(entryId)) return "";
  // Sending programs through a service other than the entry needs both conditions; without them
  // the search is skipped and the entry is returned.
  if (otherVpnForApps() && linuxKestrixForApps()) {
    // The iterator can be dereferenced without a check, because ownedId has just found this id in
    // the same list.
    const ActiveServicePtr entry =
        *std::find_if(mine.begin(), mine.end(), [&](const auto& s) { return s->id == entryId; });
    if (entry->pairedExitServiceId) {
      const std::string paired = std::to_string(*entry->pairedExitServiceId);
      if (paired != entryId && ownedId(paired)) return paired;
    }
    // A candidate must be a service id, differ from the entry and belong to the user, which rules
    // out values such as "direct".
    const auto exitLike = [&](const std::string& id) {
      return AppRoutePreset::isServiceId(id) && id != entryId && ownedId(id);
    };
    if (exitLike(c->others)) return c->others;
    for (const auto& rule : c->rules)
      if (exitLike(rule.destination)) return rule.destination;
    if (ruLike(*entry)) {
      std::vector<ActiveServicePtr> abroad;
      for (const auto& s : mine)
        if (s->id != entryId && !ruLike(*s)) abroad.push_back(s);
      // Chosen only when there is no ambiguity. A Russian entry with one other service in NL gives
      // that service; with NL and DE there are two candidates, and the entry is returned.
      if (abroad.size() == 1) return abroad.front()->id;
    }
  }
  return entryId;
}

// Derives the highlighted mode from the current destinations instead of storing it, so changing
// one group's destination can clear the highlight. With one group on "direct" and another on a
// service, neither mode is selected. The two can't both be selected, since one needs every group
// on "direct" and the other none.
bool LocationSplitPageState::_appModeSelected(const std::string& mode) const {
  if (appPresets.empty()) return false;
  if (mode == "bypass") {
    return std::all_of(appPresets.begin(), appPresets.end(),
                       [](const AppRoutePreset& p) { return p.destination == "direct"; });
  }
  // Allowlist also needs other traffic to go direct, and a group still without a destination
  // doesn't count as routed.
  return c->others == "direct" &&
         std::none_of(appPresets.begin(), appPresets.end(), [](const AppRoutePreset& p) {
           return p.destination == "direct" || p.destination.empty();
         });
}

void LocationSplitPageState::_tapAppMode(const std::string& mode) {
  // With no groups there is nothing to switch, so the editor opens for a new one and takes the
  // mode along; editApps applies it on return.
  if (appPresets.empty()) {
    spawn(editApps(std::nullopt, mode), "split apps");
    return;
  }
  if (mode == "allowlist") {
    setState([&] {
      // Worked out before c->others is overwritten, because that value is itself a candidate. With
      // entry "7" and others "9", both owned and "7" without a paired exit, the groups get "9" and
      // only then does other traffic become "direct"; in reverse order the "9" would be lost.
      const std::string to = appAllowlistDestination();
      for (auto& p : appPresets) p.destination = to;
      c->others = "direct";
      othersExplicit = true;
    });
    return;
  }
  setState([&] {
    for (auto& p : appPresets) p.destination = "direct";
  });
  // Bypass makes sense only if the remaining traffic uses a VPN, so others moves to the default
  // one. If there is no default, or it is already set, others and othersExplicit stay as they are.
  const std::string vpn = defaultVpnOthersDestination();
  if (!vpn.empty() && vpn != c->others) {
    setState([&] {
      c->others = vpn;
      othersExplicit = true;
    });
  }
}

Widget LocationSplitPageState::_buildAppModeCard(bool selected, IconData icon, Key key,
                                                 std::function<void()> action,
                                                 const std::string& subtitle,
                                                 const std::string& title) {
  const Color tone = selected ? SplitColors::accent : Colors::white;
  Widget tile = Container({.width = 36,
                           .height = 36,
                           .decoration = BoxDecoration{.color = tone.withAlpha(0.14),
                                                       .radius = BorderRadius::circular(10)},
                           .child = Center(Icon(icon, {.size = 20, .color = tone}))});
  Widget end =
      selected
          ? Container({.width = 22,
                       .height = 22,
                       .decoration = BoxDecoration{.color = SplitColors::accent, .stadium = true},
                       .child = Center(Icon(Icons::check, {.size = 15, .color = Colors::white}))})
          : Icon(Icons::chevronRight, {.size = 22, .color = SplitColors::muted});
  Widget card = AnimatedContainer(
      {.duration = Duration(kModeCardAnimation.count()),
       .decoration = BoxDecoration{.color = SplitColors::fieldFill,
                                   .border = splitChoiceBorder(selected),
                                   .radius = BorderRadius::circular(14)},
       .padding = EdgeInsets::all(12),
       .child =
           Row({tile, SizedBox(12, 0),
                Expanded(Column(
                    {Text(title,
                          {.style = {.size = 14, .weight = FontWeight::semiBold, .color = tone}}),
                     Text(subtitle,
                          {.style = {.size = 12, .color = SplitColors::muted, .height = 1.3}})},
                    {.crossAxisAlignment = CrossAxisAlignment::start,
                     .mainAxisSize = MainAxisSize::min,
                     .spacing = 2})),
                SizedBox(8, 0), end})});
  // Read before action is moved into the detector; afterwards the moved-from function could no
  // longer tell whether there was one.
  const bool tappable = static_cast<bool>(action);
  return GestureDetector(
      {.key = std::move(key), .onTap = std::move(action), .enabled = tappable, .child = card});
}

// Builds the destination picker of one group. The stored value "vpn" names no particular service:
// with an entry service the field shows that service, without one it shows a separate VPN option.
// For example, "vpn" with entry "12" appears as "12", yet the group keeps "vpn" until the user
// picks something.
Widget LocationSplitPageState::_appDestinationField(const AppRoutePreset& group) {
  const std::string id = group.id;
  const bool vpn = group.destination == "vpn";
  // "vpn" is not passed on as the current destination, because it is either shown as the entry
  // service or added as its own option below.
  std::vector<Destination> options = destinations(
      vpn ? std::nullopt : std::optional<std::string>(group.destination), {.apps = true});
  if (vpn && c->entryServiceId.empty()) {
    options.push_back({.value = "vpn",
                       .label = tr("app_routes_vpn"),
                       .icon = Icons::public_,
                       .hint = tr("app_routes_vpn_hint")});
  }
  return MakeDestinationField(
      {.key = Key("destination-" + id),
       .destinations = std::move(options),
       .value = vpn && !c->entryServiceId.empty() ? c->entryServiceId : group.destination,
       .enabled = !saving,
       .onChanged = guarded([this, id](const std::string& v) {
         // The callback holds the id and not the group, since appPresets may be changed or
         // reallocated before a pick; if the id is gone, no group changes.
         trackPick("apps", v);
         setState([&] {
           for (auto& p : appPresets)
             if (p.id == id) p.destination = v;
         });
       }),
       .onOpenSettings = guarded([this](ActiveServicePtr s) {
         spawn(_openServiceSettings(std::move(s)), "split service settings");
       }),
       .currentServiceId = args().currentServiceId,
       .placeholder = group.destination.empty(),
       .showRequired = showMissingChoices});
}

void LocationSplitPageState::_deleteAppPreset(const std::string& id) {
  auto it = std::find_if(appPresets.begin(), appPresets.end(),
                         [&](const AppRoutePreset& p) { return p.id == id; });
  if (it == appPresets.end()) return;
  // Read before the erase, which invalidates the iterator.
  const auto count = static_cast<int64_t>(it->packages.size());
  setState([&] { appPresets.erase(it); });
  AppActionEvents::SplitRuleArgs event;
  event.targetType = "apps";
  event.count = count;
  AppActionEvents::splitRule("app_preset_deleted", event);
}

// Returns the hero card followed by one card per group. Where programs can't be chosen and no
// group exists the section is left out; existing groups are still shown there, with the hero card
// lacking its choose button.
Widgets LocationSplitPageState::_appPresetCards() {
  const bool programs = appRoutes();
  if (!programs && appPresets.empty()) return {};
  Widgets out;
  Widgets hero{
      splitTitle(app_icons::grid, tr("split_app_hero_title"),
                 programs ? OutlinedButton(
                                {.key = Key("split-app-hero-choose"),
                                 .label = tr("split_app_hero_cta"),
                                 .icon = app_icons::checklist,
                                 .onPressed = saving ? std::function<void()>()
                                                     : [this] { spawn(editApps(), "split apps"); },
                                 .foreground = SplitColors::accent})
                          : Widget()),
      Text(tr(programs ? "app_routes_note_linux" : "app_routes_note"),
           {.key = Key("app-routes-note"),
            .style = {.size = 13, .color = SplitColors::muted, .height = 1.35}})};
  // While saving, an empty function is returned, which _buildAppModeCard turns into a disabled
  // card.
  const auto modeAction = [this](std::string mode) -> std::function<void()> {
    if (saving) return {};
    return [this, mode] { _tapAppMode(mode); };
  };
  hero.push_back(_buildAppModeCard(_appModeSelected("bypass"), app_icons::route,
                                   Key("split-app-mode-bypass"), modeAction("bypass"),
                                   tr("split_app_mode_bypass_sub"), tr("split_app_mode_bypass")));
  hero.push_back(_buildAppModeCard(
      _appModeSelected("allowlist"), app_icons::security, Key("split-app-mode-allowlist"),
      modeAction("allowlist"), tr("split_app_mode_allowlist_sub"), tr("split_app_mode_allowlist")));
  out.push_back(splitCard(std::move(hero), Key("split-app-hero-card")));

  for (const AppRoutePreset& group : appPresets) {
    const std::string id = group.id;
    std::function<void()> onEdit, onDelete;
    if (!saving) {
      // Looks the group up when tapped, so the editor gets its present content and not the copy
      // from the last build.
      onEdit = [this, id] {
        for (const auto& p : appPresets)
          if (p.id == id) return spawn(editApps(p), "split apps");
      };
      onDelete = [this, id] { _deleteAppPreset(id); };
    }
    out.push_back(AppRoutePresetCard({.preset = group,
                                      .destinationField = _appDestinationField(group),
                                      .onEdit = std::move(onEdit),
                                      .onDelete = std::move(onDelete),
                                      .loadIcon = _loadIcon()}));
  }
  return out;
}

// Opens the group editor and merges its answer. Without a group it creates one; mode carries the
// choice made on a mode card. The arguments are taken by value because they are used again after
// the wait.
Task<void> LocationSplitPageState::editApps(std::optional<AppRoutePreset> group,
                                            std::optional<std::string> mode) {
  if (!_originCurrent()) co_return;
  const Alive alive = this->alive();
  // Maps each program to the name of another group that holds it. The group being edited is
  // skipped, or its own programs would appear as taken.
  std::map<std::string, std::string> usedByOthers;
  for (const auto& p : appPresets) {
    if (group && p.id == group->id) continue;
    for (const auto& key : p.packages) usedByOthers[key] = p.name;  // the later group wins
  }
  // Wall-clock microseconds make the id for a new group: 1,700,000,000 seconds after the epoch
  // gives "app:1700000000000000".
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          scheduler().wallNow().time_since_epoch())
                          .count();
  const bool created = !group.has_value();
  AppRoutePresetEditorArgs editor{
      .preset = group,
      .allowlistDestination = appAllowlistDestination(),
      .mode = mode,
      .usedByOtherPresets = std::move(usedByOthers),
      .newId = "app:" + std::to_string(micros),
      .loadApps = [](bool system) { return AndroidInstalledApps::getLaunchableApps(system); },
      .loadIcon = _loadIcon(),
      .ownPackageName = kAppId};
  auto opened = pages().open(context(), kAppRoutePresetEditorRoute, editor);
  const std::any answer = co_await opened;
  // Both conditions are checked again, as the page may have been closed or its origin changed
  // while the editor was open.
  if (!alive || !_originCurrent()) co_return;
  const AppRoutePreset* result = std::any_cast<AppRoutePreset>(&answer);
  if (!result) co_return;  // left by the back action
  const AppRoutePreset edited = *result;
  setState([&] {
    // Searched again by id, because iterators from before the wait may no longer hold. An id not
    // in the list is appended, which covers new groups.
    auto it = std::find_if(appPresets.begin(), appPresets.end(),
                           [&](const AppRoutePreset& p) { return p.id == edited.id; });
    if (it != appPresets.end()) {
      *it = edited;
    } else {
      appPresets.push_back(edited);
    }
    // The mode from the editor or from the tapped card is enough, and allowlist is tested first,
    // so it wins if the two differ. Only other traffic is adjusted here; the group brings its own
    // destination from the editor.
    if (edited.selectedMode == "allowlist" || mode == "allowlist") {
      // Nothing is touched when other traffic is already direct and a saved entry service exists.
      // Without a saved entry, othersExplicit is set even though the value stays "direct".
      if (!(c->others == "direct" && !args().savedEntryServiceId.empty())) {
        c->others = "direct";
        othersExplicit = true;
      }
    } else if (edited.selectedMode == "bypass" || mode == "bypass") {
      const std::string vpn = defaultVpnOthersDestination();
      if (!vpn.empty() && vpn != c->others) {
        c->others = vpn;
        othersExplicit = true;
      }
    }
  });
  AppActionEvents::SplitRuleArgs event;
  event.serviceId = splitServiceIdNumber(c->entryServiceId);
  event.targetType = "apps";
  event.count = static_cast<int64_t>(edited.packages.size());
  AppActionEvents::splitRule(created ? "app_preset_created" : "app_preset_updated", event);
}

}  // namespace quelvo

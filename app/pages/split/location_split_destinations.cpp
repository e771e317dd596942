// The values the location split screen derives from the page state: the destination choices with
// their labels, hints and availability, the default VPN destination for other traffic, missing
// destinations and choices, preset names, the way to a service's settings and the pick events.
#include <algorithm>
#include <set>

#include "localization/translations.h"
#include "models/split_one_click_preset.h"
#include "pages/split/location_split_seams.h"
#include "pages/split/location_split_state.h"
#include "services/my_vpn/linux_daemon_vpn_protocol.h"
#include "services/page_route_args.h"
#include "services/split_routing/app_routes.h"
#include "services/telemetry/app_action_events.h"
#include "utils/page_registry.h"
#include "widgets/app_icons.h"
#include "widgets/split/split_exit_notices.h"

namespace quelvo {
namespace {

// The "split_exit_row" warning of a service whose exit is down, naming the place its exit names.
std::optional<std::string> downExitWarning(const ActiveService& service,
                                           const ActiveServiceList& services) {
  // Only a service with a split exit can get this warning. The exit's place is looked up by its
  // entry in the list passed in, so that list should be the page's full one and not a filtered
  // choice.
  if (!service.splitExit) return std::nullopt;
  return trArgs("split_exit_row",
                {splitExitPlaceNameIn(Translations::language(),
                                      splitExitService(services, service.splitExit->entry))});
}

bool isRu(const ActiveService& s) { return _domestic(s); }

}  // namespace

// Gives the number for the events, or nothing when the id is not a service id. The conversion can
// still throw for digits beyond 64 bits, such as twenty nines, and that too ends as nothing.
std::optional<int64_t> splitServiceIdNumber(const std::string& id) {
  if (!AppRoutePreset::isServiceId(id)) return std::nullopt;
  try {
    return std::stoll(id);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The user's own services in the page's order, without guest access. Null entries are dropped
// here, so callers may dereference each element.
ActiveServiceList LocationSplitPageState::owned() const {
  ActiveServiceList out;
  for (const auto& s : args().services)
    if (s && !s->isGuest()) out.push_back(s);
  return out;
}

// Unlike owned(), this does not leave out guest services as such; destinations() decides whether
// they can be picked.
ActiveServiceList LocationSplitPageState::reachable() const {
  ActiveServiceList out;
  for (const auto& s : args().services)
    if (s && splitDestinationReachable(*s)) out.push_back(s);
  return out;
}

// Builds the options in a fixed order: "off" or "direct", then "block", then a current value that
// is no longer available, then the services. The entry list is made from owned services, the
// others from the reachable ones.
std::vector<Destination> LocationSplitPageState::destinations(
    const std::optional<std::string>& current, DestinationsArgs a) const {
  const bool linuxApp = AppRoutePresetStore::_linuxApp();
  const ActiveServiceList base = a.entry ? owned() : reachable();
  std::vector<Destination> out;
  if (a.entry) {
    out.push_back({.value = "", .label = tr("location_split_off"), .icon = Icons::powerSettings});
  } else {
    std::string hint = a.apps
                           ? (linuxApp ? "app_routes_direct_hint_linux" : "app_routes_direct_hint")
                           : "location_split_direct_hint";
    out.push_back({.value = "direct",
                   .label = tr("location_split_direct"),
                   .icon = app_icons::arrowUpward,
                   .hint = tr(hint)});
  }
  if (a.allowBlock) {
    out.push_back({.value = "block",
                   .label = tr("location_split_block"),
                   .icon = app_icons::block,
                   .danger = true,
                   .hint = tr("location_split_block_hint")});
  }
  const std::string v = current.value_or("");
  const bool known =
      std::any_of(base.begin(), base.end(), [&](const auto& s) { return s->id == v; });
  // A stored id that no service matches gets its own disabled row. Without it,
  // DestinationField::current() would fall back to the first option: a rule for the vanished
  // service "17" would read as "direct". An empty value gets no row, as the field then shows its
  // placeholder.
  if (!v.empty() && v != "direct" && !(v == "block" && a.allowBlock) && !known) {
    out.push_back({.value = v,
                   .label = tr("location_split_missing_vpn"),
                   .icon = app_icons::question,
                   .enabled = false,
                   .warning = tr("location_split_missing_vpn_row")});
  }
  // Whether appDestinations is set decides here, not what it holds: a present but empty one still
  // allows other services for programs.
  const bool otherVpn = c->appDestinations.has_value();
  // True on other platforms without asking; the daemon is only queried on Linux.
  const bool kestrix = !linuxApp || LinuxDaemonVPNProtocol::daemonOffers();
  const std::string language = Translations::language();
  for (const auto& s : base) {
    Destination d;
    d.value = s->id;
    d.label = _placeName(*s, language);
    if (s->vpnTier == "shared") d.label += " · SHARED";
    d.icon = s->access == "guest" ? app_icons::people : Icons::public_;
    const bool isEntry = s->id == c->entryServiceId;
    // For programs the entry can always be picked, while any other service needs both conditions
    // above. For rules a guest service is listed but cannot be picked.
    if (a.apps) {
      d.enabled = isEntry ? true : otherVpn && kestrix;
    } else {
      d.enabled = !s->isGuest();
    }
    // The hint follows the same conditions as the enabled state, so a disabled row names its
    // reason. On Linux with appDestinations set but no daemon offer, the entry gets the plain
    // Linux hint, while another service is disabled and gets the kestrix one. When both conditions
    // hold, the entry shares the hint of the other services.
    if (!a.entry) {
      std::string key;
      if (!a.apps) {
        if (s->isGuest()) {
          key = "location_split_guest_vpn_rules_hint";
        } else {
          key = isEntry ? "location_split_vpn_entry_hint" : "location_split_vpn_hint";
        }
      } else if (isEntry && (!otherVpn || (linuxApp && !LinuxDaemonVPNProtocol::daemonOffers()))) {
        key = linuxApp ? "app_routes_vpn_hint_linux" : "app_routes_vpn_hint";
      } else if (!otherVpn) {
        key = "app_routes_other_vpn_unavailable";
      } else if (kestrix) {
        key = linuxApp ? "app_routes_other_vpn_hint_linux" : "app_routes_other_vpn_hint";
      } else {
        key = "app_routes_other_vpn_needs_kestrix_linux";
      }
      d.hint = tr(key);
    }
    // Looks in all of the page's services, since the exit's entry may not be in the filtered list.
    // The warning does not disable the option.
    d.warning = downExitWarning(*s, args().services);
    d.service = s;
    out.push_back(std::move(d));
  }
  return out;
}

// Tries candidates from the most to the least explicit: the present choice, the synced one, the
// entry's paired exit, a rule's destination, a single foreign service. The entry is the last
// resort.
std::string LocationSplitPageState::defaultVpnOthersDestination() const {
  const ActiveServiceList mine = owned();
  // A candidate must be a service id and belong to an owned service, so "direct", a guest service
  // or a removed one is passed over.
  auto ownedId = [&](const std::string& id) {
    return AppRoutePreset::isServiceId(id) &&
           std::any_of(mine.begin(), mine.end(), [&](const auto& s) { return s->id == id; });
  };
  if (ownedId(c->others)) return c->others;
  if (ownedId(_syncedConfig.others)) return _syncedConfig.others;
  const std::string& entry = c->entryServiceId;
  // An entry that is not owned, or an empty one, is returned unchanged. Past this line the entry
  // is known to be in the owned list, so the search below finds it and e is not null.
  if (!ownedId(entry)) return entry;
  ActiveServicePtr e;
  for (const auto& s : mine)
    if (s->id == entry) {
      e = s;
      break;
    }
  // The paired id is a number while services carry strings, so 42 is compared as "42". A pairing
  // with the entry itself is ignored.
  if (e->pairedExitServiceId) {
    const std::string paired = std::to_string(*e->pairedExitServiceId);
    if (paired != entry && ownedId(paired)) return paired;
  }
  // The first rule in list order that names another owned service wins.
  for (const auto& rule : c->rules) {
    if (rule.destination != entry && ownedId(rule.destination)) return rule.destination;
  }
  auto domestic = [](const ActiveService& s) { return s.isRuAutoPairEntry || isRu(s); };
  // An entry that is not domestic can carry the other traffic itself, so no second service is
  // looked for.
  if (!domestic(*e)) return entry;
  std::vector<std::string> foreign;
  for (const auto& s : mine)
    if (s->id != entry && !domestic(*s)) foreign.push_back(s->id);
  // Only a single candidate is taken. With none, or with two or more, there is no clear choice and
  // the entry stays.
  if (foreign.size() == 1) return foreign.front();
  return entry;
}

std::vector<std::string> LocationSplitPageState::missingDestinations() const {
  // Used when appRoutes() is false, so that program groups do not report missing destinations
  // then.
  static const std::vector<AppRoutePreset> kNone;
  return locationSplitSeams().missingDestinations(*c, args().services,
                                                  appRoutes() ? appPresets : kNone);
}

// Two rules and one group without a destination, plus an empty choice for other traffic, give 4.
// That last one counts only once an entry is chosen.
int LocationSplitPageState::missingChoices() const {
  int n = 0;
  for (const auto& r : c->rules) n += r.destination.empty() ? 1 : 0;
  for (const auto& p : appPresets) n += p.destination.empty() ? 1 : 0;
  if (!c->entryServiceId.empty() && c->others.empty()) ++n;
  return n;
}

// Empties every choice that names a missing service, so its field turns into a placeholder and
// missingChoices() counts it. The entry itself is not changed.
void LocationSplitPageState::chooseInsteadOfMissing() {
  // Taken before the changes, because clearing the destinations removes what the list is derived
  // from. The set holds each id once, so three rules for the same missing service are reported as
  // 1.
  const std::vector<std::string> list = missingDestinations();
  const std::set<std::string> missing(list.begin(), list.end());
  if (missing.empty()) return;
  setState([&] {
    for (auto& r : c->rules)
      if (missing.count(r.destination)) r.destination.clear();
    if (missing.count(c->others)) c->others.clear();
    for (auto& p : appPresets)
      if (missing.count(p.destination)) p.destination.clear();
  });
  AppActionEvents::SplitRuleArgs event;
  event.serviceId = splitServiceIdNumber(c->entryServiceId);
  event.count = static_cast<int64_t>(missing.size());
  AppActionEvents::splitRule("missing_exit_choose", event);
}

// Moves the destination for other traffic along with the entry until the user has set it
// explicitly. With entry "12" and others "12", a change to "15" gives others "15", while others
// "30" stays. On the first entry only "direct" is replaced. It does not call setState itself, so
// redrawing is up to the caller.
void LocationSplitPageState::followEntry(const std::string& previousEntry) {
  const std::string& entry = c->entryServiceId;
  if (entry.empty() || othersExplicit) return;
  if ((previousEntry.empty() && c->others == "direct") ||
      (!previousEntry.empty() && c->others == previousEntry)) {
    c->others = entry;
  }
}

// The configuration's own presets come before the catalogue, the same order in which name()
// searches.
std::vector<TrafficPreset> LocationSplitPageState::presets() const {
  std::vector<TrafficPreset> out = c->presets;
  out.insert(out.end(), args().catalogPresets.begin(), args().catalogPresets.end());
  return out;
}

// An id found in neither list is returned as it is, so a rule for a removed preset still has
// something to show.
std::string LocationSplitPageState::name(const std::string& presetId) const {
  const std::string language = Translations::language();
  for (const auto& p : c->presets)
    if (p.id == presetId) return p.localizedName(language);
  for (const auto& p : args().catalogPresets)
    if (p.id == presetId) return p.localizedName(language);
  return presetId;
}

Widget LocationSplitPageState::destination(const std::string& value,
                                           std::function<void(const std::string&)> onChanged,
                                           Key key, bool allowBlock) {
  // The current value also goes into destinations(), so that a service that is gone keeps a row.
  // While the page is saving the field is disabled, and an empty value makes it ask for a choice.
  return MakeDestinationField({.key = std::move(key),
                               .destinations = destinations(value, {.allowBlock = allowBlock}),
                               .value = value,
                               .enabled = !saving,
                               .onChanged = std::move(onChanged),
                               .onOpenSettings =
                                   [this](ActiveServicePtr s) {
                                     spawn(_openServiceSettings(std::move(s)),
                                           "split service settings");
                                   },
                               .currentServiceId = args().currentServiceId,
                               .placeholder = value.empty(),
                               .showRequired = showMissingChoices});
}

// Looks at the traffic rules only, not at program groups or the choice for other traffic.
bool LocationSplitPageState::hasBlockRule() const {
  return std::any_of(c->rules.begin(), c->rules.end(),
                     [](const TrafficRule& r) { return r.destination == "block"; });
}

Task<void> LocationSplitPageState::_openServiceSettings(ActiveServicePtr service) {
  if (!service || !mounted()) co_return;
  // Taken before the wait because the page may be gone when the settings close. Afterwards it has
  // to be tested before mounted(), which already reads the page's state.
  const Alive alive = this->alive();
  // The settings page stays the editor's: it stops when the editor's opener is no longer current.
  ServerSettingsPageArgs settings{.service = service, .accountScope = args().scope};
  // The check is copied into the new handler, so it does not refer to this page's arguments. It is
  // only wrapped when there is one; otherwise the settings keep their default.
  if (const auto& test = args().isCurrent)
    settings.isCurrent = [test]() -> std::optional<bool> { return test(); };
  auto pushed = pages().open(context(), kServerSettingsPageRoute, settings);
  const std::any result = co_await pushed;
  if (!alive || !mounted()) co_return;
  if (args().onServiceSettingsResult) args().onServiceSettingsResult(result);
}

// Reports the kind of destination and not which service was picked. With entry "12", picking "12"
// is sent as "entry" and picking "15" as "service"; the three fixed words go out unchanged.
void LocationSplitPageState::trackPick(const std::string& targetType,
                                       const std::string& destination,
                                       const std::optional<std::string>& presetId) {
  AppActionEvents::SplitRuleArgs event;
  event.serviceId = splitServiceIdNumber(c->entryServiceId);
  event.targetType = targetType;
  if (destination == "direct" || destination == "block" || destination == "vpn") {
    event.destination = destination;
  } else if (!c->entryServiceId.empty() && destination == c->entryServiceId) {
    event.destination = "entry";
  } else {
    event.destination = "service";
  }
  // Composed presets are all reported as "custom", so their own ids stay out of the event;
  // catalogue ids are sent in full.
  if (presetId) event.presetId = presetId->rfind("custom:", 0) == 0 ? "custom" : *presetId;
  AppActionEvents::splitRule("destination_picked", event);
}

}  // namespace quelvo

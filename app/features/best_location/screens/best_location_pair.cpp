// The paired route of the best-location page: the entry and exit legs chosen from a finished
// run, the more-exits list, the accept button, the mode tiles and the intro's route diagram.
#include <algorithm>
#include <set>

#include "features/best_location/best_location_theme.h"
#include "features/best_location/screens/best_location_page.h"
#include "localization/translations.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"

namespace quelvo {
namespace {

constexpr double kEntrySlackMinMs = 25;
constexpr double kEntrySlackMaxMs = 1073741824;
constexpr size_t kExitCandidates = 4;
constexpr size_t kAlternativesEnd = 4;  // list positions 2 to 4

}  // namespace

// Chooses the entry when no usable one is pinned: the best of the run, unless a place the user
// already owns is close enough to it. If the run has no best entry, the result is empty and
// _route() ends there.
std::optional<LocationLatency> BestLocationPageState::_entryFor(
    const BestLocationResult& result) const {
  auto best = result.bestEntry();
  if (!best) return std::nullopt;
  const auto owned = _owned();
  if (owned.empty()) return best;
  const LocationLatency* mine = nullptr;
  // Takes the first owned place with a measured time, in ranked order. The rtt test is needed
  // because its ms() is compared below.
  for (const auto& e : result.ranked) {
    if (e.rtt && owned.contains(e.package.id)) {
      mine = &e;
      break;
    }
  }
  if (!mine) return best;
  // A third of the best time, but at least 25 ms. With a best of 60 ms a third is 20, so the slack
  // is 25 and an owned entry of up to 85 ms is preferred; with 120 ms the slack is 40 and the
  // limit 160 ms. The division is done in double, so the fraction isn't cut off.
  const double slack =
      std::clamp(static_cast<double>(best->ms()) / 3, kEntrySlackMinMs, kEntrySlackMaxMs);
  if (static_cast<double>(mine->ms()) <= static_cast<double>(best->ms()) + slack) return *mine;
  return best;
}

// Gives up to four candidates, one per country, outside the entry's country and the client's own.
// Without an entry the list is empty.
std::vector<LocationLatency> BestLocationPageState::_exitsFrom(
    const BestLocationResult& result, const std::optional<LocationLatency>& entry) const {
  std::vector<LocationLatency> out;
  if (!entry) return out;
  // Starts with the excluded countries and grows with each one taken, so a single test covers both
  // rules. If the client is in A, the entry in B and the measured ranking reads B, C, C, A, D, the
  // candidates are the first C and then D.
  std::set<std::string> countries{entry->country.id};
  if (result.clientCountryId) countries.insert(*result.clientCountryId);
  // out and countries are shared by the passes, so a later pass only fills places left open and
  // can't add a country a second time.
  auto walk = [&](auto take) {
    for (const auto& e : result.ranked) {
      if (out.size() >= kExitCandidates) return;
      if (!take(e) || countries.contains(e.country.id)) continue;
      countries.insert(e.country.id);
      out.push_back(e);
    }
  };
  // Measured places come first; unmeasured ones only fill up the list, recommended countries ahead
  // of the rest. The three conditions don't overlap and together cover every entry of the run.
  walk([](const LocationLatency& e) { return e.rtt.has_value(); });
  walk([](const LocationLatency& e) { return !e.rtt && e.country.recommended; });
  walk([](const LocationLatency& e) { return !e.rtt && !e.country.recommended; });
  return out;
}

// Works out the pair view from the run, the pinned choices in the controller and the ticks. The
// order of the steps counts: the entry rules out countries for the candidates, the candidates
// supply the exit, and the exit heads the list from which the alternatives are cut. The result
// isn't stored, so a changed pin or tick takes effect at the next build.
BestLocationRoute BestLocationPageState::_route(const BestLocationResult& result) {
  BestLocationRoute r;
  // An id that the run doesn't contain gives an empty result, and the caller falls back to the
  // automatic choice. The flag keeps an unmeasured place from being the entry, while a pinned exit
  // may lack a time.
  auto byId = [&](const std::string& id, bool allowUnreachable) -> std::optional<LocationLatency> {
    for (const auto& e : result.ranked)
      if (e.package.id == id && (allowUnreachable || e.rtt)) return e;
    return std::nullopt;
  };
  const auto& c = controller();
  if (c.pairEntryPackageId) r.entry = byId(*c.pairEntryPackageId, false);
  if (!r.entry) r.entry = _entryFor(result);
  if (!r.entry) return r;
  const std::string entryId = r.entry->package.id;
  r.candidates = _exitsFrom(result, r.entry);
  // An exit pinned to the entry's own package is ignored, or the route would leave where it came
  // in; the first candidate takes over.
  if (c.pairExitPackageId && *c.pairExitPackageId != entryId)
    r.exit = byId(*c.pairExitPackageId, true);
  if (!r.exit) {
    for (const auto& e : r.candidates) {
      if (e.package.id != entryId) {
        r.exit = e;
        break;
      }
    }
  }
  std::vector<LocationLatency> list;
  // Keeps two rules for the lists built with it: the entry's package is never added, and a package
  // already there isn't added again, so the first occurrence keeps its position.
  auto addUnique = [&entryId](std::vector<LocationLatency>& to, const LocationLatency& e) {
    if (e.package.id == entryId) return;
    for (const auto& x : to)
      if (x.package.id == e.package.id) return;
    to.push_back(e);
  };
  // The exit goes in first, so that it holds position 0 and the alternatives start at 1. With a
  // pinned exit X and candidates A, B, C, D the list is X, A, B, C, D and the alternatives are A,
  // B, C; if the exit is A, they are B, C, D.
  if (r.exit) addUnique(list, *r.exit);
  for (const auto& e : r.candidates) addUnique(list, e);
  if (list.size() >= 2) {
    r.alternatives.assign(list.begin() + 1, list.begin() + static_cast<long>(std::min(
                                                               list.size(), kAlternativesEnd)));
  }
  for (const auto& a : r.alternatives)
    if (_extraExits.contains(a.package.location.value_or(""))) r.chosenExtras.push_back(a);
  r.rules = _buildRules(result);
  // onPair receives the exits in this order. A place that is both ticked and named by a rule is
  // listed once, at its earlier position.
  if (r.exit) addUnique(r.routeExits, *r.exit);
  for (const auto& e : r.chosenExtras) addUnique(r.routeExits, e);
  for (const auto& rule : r.rules) addUnique(r.routeExits, rule.exit);
  // The entry is handled apart because addUnique() keeps it out of routeExits. For the same reason
  // no check for duplicates is needed here.
  if (!_isOwned(*r.entry)) r.newPicks.push_back(*r.entry);
  for (const auto& e : r.routeExits)
    if (!_isOwned(e)) r.newPicks.push_back(e);
  return r;
}

Widget BestLocationPageState::_pair(const BestLocationResult& result) {
  const BestLocationRoute r = _route(result);
  Widgets list;
  if (controller().fullCheck) list.push_back(_downloadSummary());
  list.push_back(Text(tr("best_location_pair_ready"),
                      {.style = _t(22, Colors::white, 1.25, FontWeight::bold)}));
  list.push_back(
      Text(tr("best_location_pair_body"), {.style = _t(13, BestLocationColors::muted, 1.35)}));
  const bool entryOwned = r.entry && _isOwned(*r.entry);
  const bool exitOwned = r.exit && _isOwned(*r.exit);
  if (r.entry) {
    // The tap comes after this build, when the reference to result may be gone, so the closure
    // holds its own copies of the run and the leg.
    auto change = [this, result, leg = *r.entry] {
      spawn(_changeLeg(
                result, leg,
                [this](const std::string& id) {
                  controller().pairEntryPackageId = id;
                  // If the new entry was the pinned exit, that pin is dropped. _route() would skip
                  // it for now anyway, but it would come back unasked after the next change of
                  // entry.
                  if (controller().pairExitPackageId == id) controller().pairExitPackageId.reset();
                },
                std::nullopt),
            "best location entry pick");
    };
    list.push_back(_leg(BestLocationColors::green, tr("best_location_entry"),
                        tr("best_location_entry_hint"), Key("best-location-entry"), *r.entry,
                        change, entryOwned));
  }
  if (r.exit) {
    // Passing the entry as except hides it from the list and also tells _changeLeg() that this is
    // the exit, for which unmeasured places are offered too.
    auto change = [this, result, leg = *r.exit, except = r.entry] {
      spawn(_changeLeg(
                result, leg, [this](const std::string& id) { controller().pairExitPackageId = id; },
                except),
            "best location exit pick");
    };
    list.push_back(_leg(BestLocationColors::blue, tr("best_location_exit"),
                        tr("best_location_exit_hint"), Key("best-location-exit"), *r.exit, change,
                        exitOwned));
  }
  if (!r.alternatives.empty()) {
    list.push_back(Text(tr("best_location_more_exits"),
                        {.style = _t(14, Colors::white, 1.3, FontWeight::semiBold)}));
    for (const auto& a : r.alternatives) list.push_back(_extraExit(a));
  }
  if (r.entry && r.exit && !_ruleCountries().empty())
    list.push_back(_customExits(result, *r.entry, *r.exit));
  // _ignoreOwned is part of the test because, with it on, neither leg may be an owned one; the
  // toggle would then vanish and leave no way back.
  if (_ignoreOwned || entryOwned || exitOwned) {
    list.push_back(Center(TextButton(
        {.key = Key("best-location-owned-toggle"),
         .label = (_ignoreOwned ? tr("best_location_use_my_vpns") : tr("best_location_take_new")),
         .onPressed = [this] { setState([&] { _ignoreOwned = !_ignoreOwned; }); }})));
  }
  list.push_back(_homeDirectNote());
  if (r.entry && r.exit) {
    // The button is a purchase only if something is missing. With an owned entry, a new exit and
    // one new ticked extra, the count is 2.
    const bool buy = !r.newPicks.empty();
    // r is copied, so the tap reports the route shown in this build; the home switch is read at
    // the moment of the tap. Without an onPair callback the tap does nothing.
    auto accept = [this, r] {
      if (args().onPair)
        args().onPair(*r.entry, r.routeExits, _homeDirectOn(), r.rules, r.newPicks);
    };
    list.push_back(buy ? _primaryButton(Key("best-location-take-pair"),
                                        _buyLabel(static_cast<int>(r.newPicks.size())), accept)
                       : _primaryButton(Key("best-location-use-owned-pair"),
                                        tr("best_location_use_mine"), accept));
  }
  list.push_back(
      Center(Text(tr("best_location_family_note"),
                  {.style = _t(12, BestLocationColors::muted, 1.35), .align = TextAlign::center})));
  if (!result.topAbroad().empty()) list.push_back(_backToSingle());
  list.push_back(_retry());
  return bestLocationColumn(std::move(list));
}

Widget BestLocationPageState::_leg(Color accent, const std::string& title, const std::string& hint,
                                   Key key, const LocationLatency& leg,
                                   std::function<void()> change, bool owned) {
  // Entry and exit each read as a group, so that each "Change" says which leg it changes.
  return Semantics(
      {.role = SemanticsRole::group,
       .label = title,
       .child =
           Container({.key = std::move(key),
                      .decoration = BoxDecoration{.color = BestLocationColors::card,
                                                  .border = {1, BestLocationColors::outline},
                                                  .radius = BorderRadius::circular(16)},
                      .clip = true,
                      .child = Stack({Padding(EdgeInsets::only(18, 14, 14, 14),
                                              _legBody(title, hint, leg, std::move(change), owned)),
                                      Positioned({.left = 0,
                                                  .top = 0,
                                                  .bottom = 0,
                                                  .width = 4,
                                                  .child = Container({.color = accent})})})})});
}

Widget BestLocationPageState::_legBody(const std::string& title, const std::string& hint,
                                       const LocationLatency& leg, std::function<void()> change,
                                       bool owned) {
  Widgets head{Text(title, {.style = _t(11.5, BestLocationColors::muted, 1.2, FontWeight::bold)})};
  if (owned) {
    head.push_back(SizedBox(8, 0));
    head.push_back(_badge(tr("best_location_already_yours")));
  }
  head.push_back(Spacer());
  Widget pill =
      Container({.padding = EdgeInsets::symmetric(10, 4),
                 .decoration = BoxDecoration{.color = app_colors::cardTint, .stadium = true},
                 .child = Row({Text(tr("best_location_change"),
                                    {.style = _t(12, Colors::white, 1.2, FontWeight::semiBold)}),
                               Icon(Icons::expandMore, {.size = 16, .color = Colors::white})},
                              {.mainAxisSize = MainAxisSize::min})});
  head.push_back(GestureDetector(
      {.key = Key("best-location-change-" + title), .onTap = std::move(change), .child = pill}));
  Widgets place{
      _flag(leg.country, 24), SizedBox(10, 0),
      Expanded(Text(_label(leg), {.style = _t(15, Colors::white, 1.25, FontWeight::semiBold),
                                  .maxLines = 1,
                                  .overflow = TextOverflow::ellipsis}))};
  if (leg.rtt) {
    place.push_back(SizedBox(8, 0));
    place.push_back(_msFigure(leg));
  }
  return Column({Row(std::move(head)), Row(std::move(place)),
                 Text(hint, {.style = _t(12, BestLocationColors::muted, 1.35)})},
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 8});
}

// A coroutine started by a tap: its arguments are taken by value because they have to last until
// the sheet closes. A sheet closed without a pick changes nothing.
Task<void> BestLocationPageState::_changeLeg(BestLocationResult result, LocationLatency leg,
                                             std::function<void(const std::string&)> onPicked,
                                             std::optional<LocationLatency> except) {
  std::vector<BestLocationPickItem> items;
  for (const auto& e : result.ranked) {
    // The entry needs a measured time, because _route() ignores a pinned entry without one and the
    // pick would have no effect.
    if (!except && !e.rtt) continue;
    if (except && e.package.id == except->package.id) continue;
    BestLocationPickItem item{.flag = e.country.flag, .key = e.package.id, .label = _label(e)};
    if (_isOwned(e)) item.note = tr("best_location_already_yours");
    if (e.rtt) {
      item.right = tr("best_location_ms", {{"ms", std::to_string(e.ms())}});
      item.rightColor = _latencyColor(e.ms());
    }
    items.push_back(std::move(item));
  }
  const Alive alive = this->alive();
  auto shown = _pickSheet(std::move(items), tr("best_location_custom_search_exit"), leg.package.id,
                          tr("best_location_change"));
  const std::optional<std::string> picked = co_await shown;
  // The page may have been closed while the sheet was open. onPicked works on the page, so this
  // check has to come before the call.
  if (!alive || !mounted() || !picked) co_return;
  setState([&] { onPicked(*picked); });
}

Widget BestLocationPageState::_extraExit(const LocationLatency& l) {
  const std::string location = l.package.location.value_or("");
  const bool ticked = _extraExits.contains(location);
  Widgets row{
      _flag(l.country), SizedBox(10, 0),
      Expanded(
          Text(_label(l), {.style = _t(13.5), .maxLines = 1, .overflow = TextOverflow::ellipsis}))};
  if (l.rtt) {
    row.push_back(SizedBox(8, 0));
    row.push_back(_msFigure(l));
  }
  row.push_back(SizedBox(8, 0));
  row.push_back(ticked
                    ? Icon(Icons::checkCircle, {.size = 22, .color = BestLocationColors::blue})
                    : Icon(app_icons::addCircle, {.size = 22, .color = BestLocationColors::muted}));
  return GestureDetector(
      {.key = Key("best-location-extra-" + location),
       .onTap =
           [this, location] {
             setState([&] {
               // erase() returns the number removed: 0 means the place wasn't ticked, so it is
               // added. At the rebuild _route() counts the ticks again, and the label of the
               // accept button follows.
               if (!_extraExits.erase(location)) _extraExits.insert(location);
             });
           },
       .child = Container(
           {.padding = EdgeInsets::symmetric(14, 12),
            .decoration =
                BoxDecoration{
                    .color = ticked ? Color::rgb(0x132447) : BestLocationColors::card,
                    .border = {1, ticked ? BestLocationColors::blue : BestLocationColors::outline},
                    .radius = BorderRadius::circular(14)},
            .child = Row(std::move(row))})});
}

namespace {

// Calls _t() from outside the class, so that helper has to stay public and static.
Widget modeTile(Key key, IconData icon, const std::string& text, std::function<void()> onTap) {
  return GestureDetector(
      {.key = std::move(key),
       .onTap = std::move(onTap),
       .child = Container(
           {.padding = EdgeInsets::symmetric(14, 12),
            .decoration = BoxDecoration{.color = BestLocationColors::card,
                                        .border = {1, BestLocationColors::outline},
                                        .radius = BorderRadius::circular(14)},
            .child = Row(
                {Icon(icon, {.size = 20, .color = BestLocationColors::blue}), SizedBox(10, 0),
                 Expanded(Text(text, {.style = BestLocationPageState::_t(13.5, Colors::white, 1.3,
                                                                         FontWeight::semiBold)})),
                 Icon(Icons::chevronRight, {.size = 20, .color = BestLocationColors::muted})})})});
}

}  // namespace

Widget BestLocationPageState::_backToSingle() {
  return modeTile(Key("best-location-switch-to-single"), app_icons::bolt,
                  tr("best_location_try_single"), [this] { _setMode(BestLocationMode::single); });
}

Widget BestLocationPageState::_upsellToPair() {
  return modeTile(Key("best-location-switch-to-pair"), app_icons::split,
                  tr("best_location_try_pair"),
                  [this] { _setMode(BestLocationMode::entryAndExit); });
}

// An illustration, not the user's own route: the first two exits are the same whatever a run has
// found. Only the third branch, for the home country, depends on the page's state.
Widget BestLocationPageState::_routeDiagram() {
  auto node = [](IconData icon, const std::string& text, std::optional<Color> tint) {
    const Color c = tint.value_or(BestLocationColors::blue);
    return Container(
        {.padding = EdgeInsets::symmetric(10, 6),
         .decoration =
             BoxDecoration{.color = c.withAlpha(0.16), .radius = BorderRadius::circular(10)},
         .child = Row({Icon(icon, {.size = 16, .color = c}), SizedBox(6, 0),
                       Text(text, {.style = _t(12, Colors::white, 1.2, FontWeight::semiBold)})},
                      {.mainAxisSize = MainAxisSize::min})});
  };
  auto branch = [](Widget flag, const std::string& name, const std::string& what) {
    return Row({Container({.width = 12.0, .height = 1.5, .color = BestLocationColors::outline}),
                SizedBox(6, 0), std::move(flag), SizedBox(8, 0),
                Text(name, {.style = _t(12.5, Colors::white, 1.2, FontWeight::bold)}),
                SizedBox(6, 0),
                Expanded(Text(what, {.style = _t(12, BestLocationColors::muted, 1.3),
                                     .maxLines = 1,
                                     .overflow = TextOverflow::ellipsis}))});
  };
  Widgets branches{branch(_codeFlag("nl", 16), tr("best_location_diagram_exit1"),
                          tr("best_location_diagram_exit1_what")),
                   branch(_codeFlag("us", 16), tr("best_location_diagram_exit2"),
                          tr("best_location_diagram_exit2_what"))};
  if (_homeDirect) {
    if (auto home = _home()) {
      branches.push_back(
          branch(_codeFlag(home->code, 16), tr("best_location_diagram_direct"),
                 tr("best_location_diagram_direct_what", {{"country", home->name}})));
    }
  }
  // The vertical line is 26 high per branch: 52 for two, 78 with the home branch. branches.size()
  // must be read before the list is moved into the column; a braced list is evaluated from left to
  // right, so the line has to stay ahead of the column.
  return Column(
      {Row({node(app_icons::devices, tr("best_location_diagram_you"), std::nullopt),
            Icon(Icons::arrowForward, {.size = 16, .color = BestLocationColors::muted}),
            node(app_icons::login, tr("best_location_diagram_entry"), BestLocationColors::green),
            SizedBox(8, 0),
            Expanded(Text(tr("best_location_diagram_entry_hint"),
                          {.style = _t(11.5, BestLocationColors::muted, 1.3)}))},
           {.spacing = 6}),
       Padding(EdgeInsets::only(18, 6, 0, 0),
               Row({Container({.width = 1.5,
                               .height = 26.0 * static_cast<double>(branches.size()),
                               .color = BestLocationColors::outline}),
                    Expanded(Column(std::move(branches),
                                    {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                     .mainAxisSize = MainAxisSize::min,
                                     .spacing = 8}))},
                   {.crossAxisAlignment = CrossAxisAlignment::start}))},
      {.key = Key("best-location-route-diagram"),
       .crossAxisAlignment = CrossAxisAlignment::stretch,
       .mainAxisSize = MainAxisSize::min});
}

}  // namespace quelvo

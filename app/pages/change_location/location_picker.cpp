/*
 * Draws the searchable list of VPN places and reports a tapped country or city through onSelected.
 * The selection itself belongs to the owner: a tap only calls out, and when new ids come back as
 * arguments, didUpdateWidget brings the list order and the city choice into line with them. Each
 * build orders the countries first and then shows either those rows or the search results drawn
 * from the same order, with a summary of the selected place below. Beside this, one round-trip
 * measurement at a time runs on start, on a changed country list and on return to the foreground.
 */
#include "pages/change_location/location_picker.h"

#include <algorithm>

#include "localization/catalog_names.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "models/place_text.h"
#include "models/vpn_name_entries.h"
#include "utils/location_search.h"
#include "utils/my_navigator.h"
#include "widgets/animation.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/focus.h"
#include "widgets/focus_traversal.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/inherited.h"
#include "widgets/lifecycle.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/semantics.h"
#include "widgets/signal_colors.h"
#include "widgets/split/location_badges.h"
#include "widgets/text.h"
#include "widgets/text_field.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

namespace {

constexpr double kPickerMaxWidth = 640;
const Color kSelectedColor = Color::argb(0x294B6EF0);

TextStyle nameStyle() {
  return {.family = std::string("Raleway"),
          .size = 15.0,
          .weight = FontWeight::semiBold,
          .color = Colors::white};
}
TextStyle smallStyle(Color c = app_colors::dimText) {
  return {.family = std::string("Raleway"), .size = 12.0, .color = c};
}

// The round flag of a place, as home draws it.
Widget Flag(const VpnCountry& country, const std::string& language) {
  // Only a code of exactly two characters is passed on; anything else, such as an empty flag,
  // becomes nullopt and leaves the widget with the name.
  const std::string code = lowerAscii(trimText(country.flag));
  return ServicePlaceFlag(
      {.countryCode = code.size() == 2 ? std::optional<std::string>(code) : std::nullopt,
       .name = country.displayName(language),
       .size = 32});
}

// Selection is tested before the pin, so a chosen search result shows the check mark. The hollow
// circle is left for unselected country and city rows.
Widget Mark(bool selected, bool pin) {
  if (selected) return Icon(Icons::checkCircle, {.size = 22, .color = signal_colors::locationGood});
  if (pin) return Icon(Icons::locationOn, {.size = 22, .color = app_colors::dimText});
  return Container(
      {.width = 20.0,
       .height = 20.0,
       .decoration = BoxDecoration{.border = BorderSide{.width = 1.5, .color = app_colors::dimText},
                                   .circle = true}});
}

// Holds what the arguments do not carry: the query, the scroll state, the order anchor and the
// running measurement. Which country and city are selected is read from the arguments on each
// build.
class LocationPickerState : public State<LocationPicker> {
 public:
  // The anchor starts as the country selected at creation, so that one leads the list. The first
  // measurement starts when both listeners are in place.
  void initState() override {
    _anchorCountryId = widget().args.selectedCountryId;
    _lifecycle = appLifecycle().addListener([this](LifecycleState s) { _lifecycleChanged(s); });
    _rttChanges = PickerRttRefresher::changes().addListener([this] {
      if (mounted()) setState();
    });
    _measureRtt();
  }

  // Tells a tap in the country list from a selection made elsewhere. With DE as anchor, a tap on
  // the FR row selects FR while DE stays on top, so the rows do not jump under the finger; FR
  // chosen from the search results becomes the new anchor. The remembered tap counts for one
  // update only.
  void didUpdateWidget(const LocationPicker& old) override {
    const auto& a = widget().args;
    if (a.countries != old.args.countries) _measureRtt();
    if (a.selectedCountryId != old.args.selectedCountryId) {
      _cityChoiceOpen = false;
      if (a.selectedCountryId != _pickedCountryId) _anchorCountryId = a.selectedCountryId;
    }
    _pickedCountryId.reset();
  }

  void dispose() override {
    _lifecycle.reset();
    _rttChanges.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& a = widget().args;
    const std::string language = Translations::language();
    const auto countries = pickerCountryOrder(a.countries, _anchorCountryId, language);
    Widgets children;
    if (a.onFindBest) children.push_back(_findBestCard(language));
    children.push_back(_searchField());
    children.push_back(_scrollLine());
    // A query of blanks only is no search; one of hyphens or underscores is a search without
    // words, which every city with a package matches.
    const bool searching = !trimText(_query).empty();
    if (searching) {
      // Held by a shared pointer because the row builder can run after this method has returned,
      // when a local vector would be gone.
      auto results = std::make_shared<std::vector<LocationSearchResult>>(
          searchLocations(countries, _query, language));
      children.push_back(Semantics(
          {.liveRegion = true,
           .child = Text(tr("location_search_count", {{"count", std::to_string(results->size())}}),
                         {.key = Key("location-search-count"), .style = smallStyle()})}));
      if (results->empty()) {
        children.push_back(_emptyResults());
      } else {
        children.push_back(Expanded(_watchScroll(
            true, ListView({.key = Key("location-results"),
                            .controller = &_resultScroll,
                            .itemCount = static_cast<int>(results->size()),
                            .itemBuilder =
                                [this, results, language](BuildContext&, int i) {
                                  return _resultRow((*results)[static_cast<size_t>(i)], language);
                                },
                            .onContentExtent =
                                [this](double) { _scrollMoved(_resultScroll.offset()); }}))));
      }
    } else {
      auto rows = std::make_shared<std::vector<VpnCountry>>(countries);
      children.push_back(Expanded(_watchScroll(
          false,
          ListView({.key = Key("location-list"),
                    .controller = &_listScroll,
                    .itemCount = static_cast<int>(rows->size()),
                    .itemBuilder =
                        [this, rows, language](BuildContext&, int i) {
                          return _countryRow((*rows)[static_cast<size_t>(i)], language);
                        },
                    .onContentExtent = [this](double) { _scrollMoved(_listScroll.offset()); }}))));
    }
    // Built from all ordered countries and not from the search results, so the summary stays while
    // a search shows other places.
    if (auto summary = _summary(countries, language)) children.push_back(summary);
    (void)context;
    return Center(Container(
        {.maxWidth = kPickerMaxWidth,
         .child = Column(std::move(children),
                         {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 8})}));
  }

 private:
  // Without a kept result this is the general hint; with one it reads like "Germany · Berlin · 42
  // ms". A missing localized name falls back to the country id or to the package's location text.
  std::string _findBestHint(const std::string& language) const {
    const auto& kept = widget().args.keptBest;
    if (!kept) return tr("best_location_button_hint");
    const std::string code = lowerAscii(kept->country.flag);
    const std::string country =
        localizedCatalogName(vpnNameEntries(kept->country.names), language, code)
            .value_or(kept->country.id);
    const std::string city = localizedCatalogName(vpnNameEntries(kept->package.cityNames), language)
                                 .value_or(kept->package.location.value_or(""));
    return country + " · " + city + " · " +
           tr("best_location_ms", {{"ms", std::to_string(kept->ms())}});
  }

  // Only the wording changes with a kept result. The tap goes to the same callback, read from the
  // arguments when the tap happens and not when the card was built.
  Widget _findBestCard(const std::string& language) {
    const bool kept = widget().args.keptBest.has_value();
    return GestureDetector(
        {.key = Key("find-best-location"),
         .onTap =
             [this] {
               if (widget().args.onFindBest) widget().args.onFindBest();
             },
         .child = Container(
             {.padding = EdgeInsets::symmetric(14, 12),
              .decoration = BoxDecoration{.color = kSelectedColor,
                                          .border = BorderSide{.width = 1,
                                                               .color = signal_colors::shareAccent},
                                          .radius = BorderRadius::circular(12)},
              .child = Row(
                  {Icon(app_icons::bolt, {.size = 24, .color = Colors::white}),
                   Expanded(Column(
                       {Text(tr(kept ? "best_location_show_result" : "best_location_button"),
                             {.style = nameStyle()}),
                        Text(_findBestHint(language),
                             {.key = Key("find-best-hint"), .style = smallStyle(), .maxLines = 2})},
                       {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2})),
                   Icon(Icons::chevronRight, {.size = 22, .color = app_colors::dimText})},
                  {.spacing = 12})})});
  }

  // A line across the top of the list while it is scrolled away from its start.
  Widget _scrollLine() {
    // Fades instead of leaving the column, so the list below keeps its place when the line comes
    // and goes.
    return AnimatedOpacity({.opacity = _scrolled ? 1.0 : 0.0,
                            .duration = Duration(180),
                            .child = Container({.key = Key("location-picker-scroll-line"),
                                                .height = 1.0,
                                                .color = app_colors::dimText.withAlpha(0.3)})});
  }

  // The list's own vertical scrolling (not a nested one's, not overscroll) sets `_scrolled`; a drag
  // on the result list dismisses the keyboard.
  Widget _watchScroll(bool dismissOnDrag, Widget list) {
    return ScrollNotificationListener(
        [this, dismissOnDrag](const ScrollNotification& n) {
          if (n.depth != 0 || n.axis != Axis::vertical) return false;
          if (n.kind == ScrollNotification::Kind::overscroll) return false;
          if (n.kind == ScrollNotification::Kind::start && dismissOnDrag)
            MyNavigator::_dismissKeyboard(context());
          _scrollMoved(n.offset);
          return false;
        },
        std::move(list));
  }

  // Rebuilds only when the list leaves or reaches its start: offsets 0, 5 and 40 in a row cause
  // one rebuild, at 5. A negative offset counts as the start.
  void _scrollMoved(double offset) {
    const bool scrolled = offset > 0;
    if (scrolled != _scrolled && mounted()) setState([&] { _scrolled = scrolled; });
  }

  Widget _searchField() {
    Widget clear;
    // Tests the raw text, not the trimmed one, so a query of blanks can be cleared too although it
    // starts no search.
    if (!_query.empty()) {
      clear = GestureDetector(
          {.key = Key("location-search-clear"),
           .onTap = [this] { _clearSearch(); },
           .tooltip = tr("location_search_clear"),
           .child = Icon(Icons::close, {.size = 20, .color = app_colors::dimText})});
    }
    Widget field = TextField({.key = Key("location-search"),
                              .controller = &_search,
                              .hint = tr("location_search_placeholder"),
                              .action = TextInputAction::search,
                              .prefixIcon = Icons::search,
                              .suffix = clear,
                              .onChanged = [this](const std::string& text) {
                                setState([&] {
                                  // _query is the copy of the field's text that build reads. The
                                  // scroll line is reset along with it, because a new query brings
                                  // other rows or swaps the list.
                                  _query = text;
                                  _scrolled = false;
                                });
                              }});
    // Arrow up and down leave the field for the previous or next control; the field keeps every
    // other key, and the arrows too while an input method is composing.
    return Focus({.skipTraversal = true,
                  .onKey =
                      [this](const KeyEvent& e) {
                        if (!e.down || e.shift || e.ctrl || e.alt) return false;
                        if (!_search.composing().empty()) return false;
                        if (e.key != "ArrowDown" && e.key != "ArrowUp") return false;
                        // The argument is true for going backwards, so ArrowUp moves to the
                        // previous control.
                        return context().root().focus().next(e.key == "ArrowUp");
                      },
                  .child = field});
  }

  // The controller and _query each hold the text, so both are emptied; clearing one alone could
  // leave the field and the list in disagreement.
  void _clearSearch() {
    _search.clear();
    setState([this] {
      _query.clear();
      _scrolled = false;
    });
  }

  Widget _emptyResults() {
    return Column(
        {Text(tr("location_search_empty"), {.key = Key("location-search-empty"),
                                            .style = nameStyle(),
                                            .align = TextAlign::center}),
         Text(tr("location_search_hint"), {.style = smallStyle(), .align = TextAlign::center}),
         SecondaryTextButton({.key = Key("location-search-reset"),
                              .text = tr("location_search_reset"),
                              .onPressed = [this] { _clearSearch(); }})},
        {.mainAxisSize = MainAxisSize::min, .spacing = 8});
  }

  // Common frame of country, result and city rows. The focus radius repeats the card's 14, so that
  // the highlight follows the same corners.
  Widget _rowFrame(Key key, bool selected, Widgets content, std::function<void()> onTap) {
    const BorderSide border =
        selected ? BorderSide{.width = 1.5, .color = signal_colors::shareAccent} : BorderSide{};
    return MakeTvFocusable(
        {.key = std::move(key),
         .child = Container(
             {.padding = EdgeInsets::symmetric(12, 10),
              .margin = EdgeInsets::symmetric(0, 3),
              .decoration = BoxDecoration{.color = selected ? kSelectedColor : app_colors::cardTint,
                                          .border = border,
                                          .radius = BorderRadius::circular(14)},
              .child = Row(std::move(content), {.spacing = 10})}),
         .onTap = std::move(onTap),
         .radius = 14});
  }

  Widget _countryRow(const VpnCountry& c, const std::string& language) {
    const auto& a = widget().args;
    const bool selected = a.selectedCountryId == c.id;
    Widgets name{Flexible(Text(c.displayName(language), {.style = nameStyle(), .maxLines = 1}))};
    const LocationBadges badges =
        locationBadges(countryBadgeFacts(c), mediaOf(context()).textScale);
    if (badges.recommended) name.push_back(RecommendedBadge(*badges.recommended));
    Widgets lines{Row(std::move(name), {.spacing = 6})};
    if (badges.ruWarning) lines.push_back(RuWarningBadge());
    if (badges.ruOk) lines.push_back(RuOkBadge());
    Widgets row{Flag(c, language),
                Expanded(Column(std::move(lines),
                                {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 4}))};
    if (a.rttLabel)
      if (auto label = a.rttLabel(c, std::nullopt)) row.push_back(label);
    row.push_back(Mark(selected, false));
    // The tap handler owns a copy, since c refers into a row list that a later build replaces.
    const VpnCountry country = c;
    return _rowFrame(Key("country-" + c.id), selected, std::move(row),
                     [this, country] { _pickCountry(country); });
  }

  // One result stands for one city, so country and city must both match before it is marked. The
  // badges are worked out from the city's default package, where a country row uses facts about
  // the country.
  Widget _resultRow(const LocationSearchResult& r, const std::string& language) {
    const auto& a = widget().args;
    const bool selected = a.selectedCountryId == r.country.id && a.selectedCityId == r.city.cityId;
    const auto package = r.city.defaultPackage();
    Widgets under{
        Flexible(Text(r.country.displayName(language), {.style = smallStyle(), .maxLines = 1}))};
    const LocationBadges badges = locationBadges(cityBadgeFacts(r.country, package), 1);
    if (badges.ruWarning) under.push_back(RuWarningBadge());
    if (badges.ruOk) under.push_back(RuOkBadge());
    Widgets row{
        Flag(r.country, language),
        Expanded(Column({Text(r.city.displayName(language), {.style = nameStyle(), .maxLines = 1}),
                         Row(std::move(under), {.spacing = 6})},
                        {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 4}))};
    if (a.rttLabel)
      if (auto label = a.rttLabel(r.country, r.city)) row.push_back(label);
    row.push_back(Mark(selected, true));
    const LocationSearchResult picked = r;
    return _rowFrame(Key("location-result-" + r.country.id + "-" + r.city.cityId), selected,
                     std::move(row), [this, picked] {
                       // _pickedCountryId is not set on this path, so a newly selected country
                       // moves to the top of the list. The city choice is closed here because
                       // didUpdateWidget closes it only when the country changes.
                       MyNavigator::_dismissKeyboard(context());
                       setState([this] { _cityChoiceOpen = false; });
                       if (auto& on = widget().args.onSelected) on(picked.country, picked.city);
                     });
  }

  // Selects the default city, also when another city of the same country was selected before.
  // _pickedCountryId must be set before onSelected, since the update that follows reads it to keep
  // the order steady.
  void _pickCountry(const VpnCountry& country) {
    const auto city = country.defaultCity();
    if (!city) return;
    _pickedCountryId = country.id;
    setState([this] { _cityChoiceOpen = false; });
    if (auto& on = widget().args.onSelected) on(country, *city);
  }

  // Needs both a selected country that is in the list and a selected city that belongs to it.
  // Otherwise it returns null, and build adds no summary.
  Widget _summary(const std::vector<VpnCountry>& countries, const std::string& language) {
    const auto& a = widget().args;
    const auto country = std::find_if(countries.begin(), countries.end(), [&](const VpnCountry& c) {
      return c.id == a.selectedCountryId;
    });
    if (country == countries.end()) return nullptr;
    // A local copy, sorted by the names shown. The iterator city below points into it, so cities
    // must not be changed after that lookup.
    auto cities = country->cities();
    std::stable_sort(cities.begin(), cities.end(), [&](const VpnCity& x, const VpnCity& y) {
      return x.displayName(language) < y.displayName(language);
    });
    const auto city = std::find_if(cities.begin(), cities.end(),
                                   [&](const VpnCity& c) { return c.cityId == a.selectedCityId; });
    if (city == cities.end()) return nullptr;
    const std::string countryName = country->displayName(language);
    const std::string cityName = city->displayName(language);
    Widgets line{Text(tr("location_auto_label"), {.style = smallStyle()})};
    // A place whose country and city share a name, such as Singapore, is written once.
    if (countryName != cityName)
      line.push_back(
          Text(countryName + " · ", {.key = Key("selected-country"), .style = nameStyle()}));
    line.push_back(Flexible(
        Text(cityName, {.key = Key("selected-city"), .style = nameStyle(), .maxLines = 1})));
    // The link opens the city choice and is gone while that is open; with a single city there is
    // nothing to change.
    if (cities.size() >= 2 && !_cityChoiceOpen) {
      line.push_back(GestureDetector(
          {.key = Key("location-change"),
           .onTap = [this] { setState([this] { _cityChoiceOpen = true; }); },
           .child = Text(
               tr("location_change"),
               {.style = smallStyle(signal_colors::shareAccent).merge({.underline = true})})}));
    }
    Widgets lines{Row(std::move(line), {.spacing = 4})};
    const auto package = city->defaultPackage();
    if (locationBadges(cityBadgeFacts(*country, package, true), 1).ruOk)
      lines.push_back(Container({.key = Key("location-ru-ok-note"),
                                 .alignment = Alignment::center(),
                                 .child = RuOkBadge()}));
    if (package && package->ruWarning)
      lines.push_back(
          Text(tr("location_ru_warning_note"), {.key = Key("location-ru-warning-note"),
                                                .style = smallStyle(signal_colors::locationWarn)}));
    // The choice lists the selected city too, with its check mark. A tap on a city does not close
    // it, so several can be tried in turn; selecting another country does.
    if (country->hasCityChoice() && _cityChoiceOpen) {
      Widgets entries;
      for (const auto& c : cities) {
        const bool chosen = c.cityId == city->cityId;
        Widgets entry{
            Expanded(Text(c.displayName(language), {.style = nameStyle(), .maxLines = 1}))};
        if (a.rttLabel)
          if (auto label = a.rttLabel(*country, c)) entry.push_back(label);
        entry.push_back(Mark(chosen, false));
        const VpnCountry owner = *country;
        const VpnCity picked = c;
        entries.push_back(_rowFrame(Key("city-" + country->id + "-" + c.cityId), chosen,
                                    std::move(entry), [this, owner, picked] {
                                      if (auto& on = widget().args.onSelected) on(owner, picked);
                                    }));
      }
      lines.push_back(Column(std::move(entries),
                             {.key = Key("city-choice"), .mainAxisSize = MainAxisSize::min}));
    }
    return Container(
        {.key = Key("location-summary"),
         .padding = EdgeInsets::all(12),
         .decoration =
             BoxDecoration{.color = app_colors::cardTint, .radius = BorderRadius::circular(14)},
         .child = Column(std::move(lines), {.crossAxisAlignment = CrossAxisAlignment::start,
                                            .mainAxisSize = MainAxisSize::min,
                                            .spacing = 6})});
  }

  // Measures only on the step from not resumed to resumed; a repeated resumed event starts
  // nothing. _resumed also lets keepGoing end a run once the app leaves the foreground.
  void _lifecycleChanged(LifecycleState s) {
    const bool was = _resumed;
    _resumed = s == LifecycleState::resumed;
    if (!was && _resumed && mounted()) _measureRtt();
  }

  // Keeps to one run at a time. If list B arrives while A is being measured, the call only sets
  // _measureAgain; when A ends, onRttMeasured is skipped because the lists differ, and a new run
  // measures B. Without a probe, or with the refresher disabled, nothing starts.
  void _measureRtt() {
    const auto& a = widget().args;
    if (!a.rttProbe || !PickerRttRefresher::enabled()) return;
    if (_measuring) {
      _measureAgain = true;
      return;
    }
    _measureAgain = false;
    // Serves both as the mark of a running measurement and as the snapshot that is compared with
    // the current list at the end.
    _measuring = a.countries;
    auto lease = a.rttProbe();
    const Alive alive = this->alive();
    // alive is tested first, because the other two tests touch this object, which may be gone by
    // then.
    std::function<bool()> keepGoing = [this, alive] { return alive && mounted() && _resumed; };
    Task<int> run = PickerRttRefresher::refresh(*_measuring, keepGoing, lease.second);
    run.onDone([this, alive, close = lease.first] {
      // The lease is closed before the tests below, so it is released even when the picker was
      // destroyed during the run.
      if (close) close();
      if (!alive) return;
      const auto measured = std::move(_measuring);
      // A moved-from optional still counts as set, so the reset is what marks the run as over. It
      // comes before onRttMeasured, so a measurement requested from within that callback can start
      // at once.
      _measuring.reset();
      if (!mounted()) return;
      const bool same = measured && *measured == widget().args.countries;
      if (same && widget().args.onRttMeasured) widget().args.onRttMeasured();
      // The callback may have removed the picker, hence the second mounted test. Outside the
      // foreground nothing restarts here; the next resume does that.
      if (mounted() && _resumed && (_measureAgain || !same)) _measureRtt();
    });
    spawn(run, "picker rtt");
  }

  bool _cityChoiceOpen = false;
  bool _scrolled = false;
  ScrollController _listScroll, _resultScroll;
  TextEditingController _search;
  std::string _query;
  bool _resumed = true;
  // The country kept at the top of the list, which may differ from the selected one.
  std::optional<std::string> _anchorCountryId;
  std::optional<std::string> _pickedCountryId;
  std::optional<std::vector<VpnCountry>> _measuring;
  bool _measureAgain = false;
  Subscription _lifecycle;
  Subscription _rttChanges;
};

}  // namespace

// Drops countries without a default city, since a tap on them could select nothing. The anchor
// comes first, then recommended countries, then the rest, each group by displayed name: with
// France as anchor, Netherlands and Germany recommended and Austria not, the order is France,
// Germany, Netherlands, Austria. An unset anchor matches no country.
std::vector<VpnCountry> pickerCountryOrder(const std::vector<VpnCountry>& countries,
                                           const std::optional<std::string>& anchorCountryId,
                                           const std::string& language) {
  std::vector<std::pair<int, VpnCountry>> ranked;
  for (const auto& c : countries) {
    if (!c.defaultCity()) continue;
    const int rank = c.id == anchorCountryId ? 0 : c.recommended ? 1 : 2;
    ranked.emplace_back(rank, c);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [&](const auto& x, const auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return x.second.displayName(language) < y.second.displayName(language);
  });
  std::vector<VpnCountry> out;
  for (auto& [rank, c] : ranked) out.push_back(std::move(c));
  return out;
}

std::unique_ptr<StateBase> LocationPicker::createState() const {
  return std::make_unique<LocationPickerState>();
}

}  // namespace quelvo

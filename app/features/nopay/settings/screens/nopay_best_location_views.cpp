// What the trial's best-location page draws in each phase, and its rows.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "features/best_location/best_location_phase_view.h"
#include "features/best_location/download_stage_text.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/settings/nopay_best_location_page.h"
#include "localization/fixed_point.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "models/wire_name_table.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/controls.h"
#include "widgets/home/service_place_flag.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"
#include "widgets/top_overlay.h"

namespace quelvo {

namespace {

constexpr Color kNpBestSelected = Color::rgb(0x1E3A5F);
constexpr auto kNpBestViewFade = Duration(240);

TextStyle npBestViewBestText(double size, Color color = Colors::white,
                             FontWeight weight = FontWeight::regular) {
  return {.family = std::string("Raleway"), .size = size, .weight = weight, .color = color};
}

Widget npBestViewCentred(std::string text, Key key = {}, Color color = nopay_palette::muted) {
  return Text(
      std::move(text),
      {.key = std::move(key), .style = npBestViewBestText(13, color), .align = TextAlign::center});
}

// Round from a two-letter flag; an empty square otherwise.
Widget npBestViewBestFlag(const std::string& flag, double size) {
  // Lower-cased first, so "DE" and "de" draw the same flag. A code that is not exactly two
  // characters long gets an outlined square of the same size, which keeps the texts beside it
  // aligned.
  const std::string code = lowerAscii(flag);
  if (place_text::characters(code) != 2)
    return Container(
        {.width = size,
         .height = size,
         .decoration = BoxDecoration{.border = {1, nopay_palette::muted.withOpacity(0.5)},
                                     .radius = BorderRadius::circular(3)}});
  return ServicePlaceFlag({.countryCode = code, .name = code, .size = size});
}

// One colour serves twice: at 18% opacity as the ground and in full as the text.
Widget npBestViewBadge(const std::string& text, Color color) {
  return Container(
      {.padding = EdgeInsets::symmetric(7, 2),
       .decoration =
           BoxDecoration{.color = color.withOpacity(0.18), .radius = BorderRadius::circular(6)},
       .child = Text(text, {.style = npBestViewBestText(10.5, color, FontWeight::bold)})});
}

// The phase goes into the scroll view's key. The latency list and the download view both pass
// "measuring", so they share one key.
Widget npBestViewPage(Widgets children, const char* phase) {
  return ScrollView(
      {.key = Key(std::string("nopay-best-view-") + phase),
       .padding = EdgeInsets::only(16, 8, 16, 24),
       .child = Column(std::move(children),
                       {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = 12})});
}

constexpr MemberNames<4> kNpBestViewPhaseNames{"intro", "measuring", "done", "failed"};

// Gives the phase's name for the fade's key, with "intro" as the fallback name.
std::string npBestViewPhaseName(BestLocationPhase phase) {
  return std::string(memberName(kNpBestViewPhaseNames, phase, "intro"));
}

}  // namespace

// The controller's phase picks the view, and the view is then set under the app bar inside a
// cross-fade. The builders read the controller afresh on each build and keep no copy of its
// progress.
Widget NopayBestLocationPageState::build(BuildContext&) {
  // The callback may outlive the page: the guard says whether it still stands.
  const Alive page = alive();
  // The measuring phase has two faces: the latency list while the controller has no stage, and the
  // download view once a stage is set.
  Widget view = bestLocationPhaseView(
      controller().phase,
      {.intro = [this] { return _intro(); },
       .measuring = [this] { return controller().stage ? _download() : _measuring(); },
       .done = [this] { return _results(); },
       .failed = [this] { return _failed(); }});
  // The fade is keyed by the phase's name, not by the view. The step from latency list to download
  // view therefore stays under "nopay-best-fade-measuring", while a change of phase gives a new
  // key.
  return PrimaryBackground(
      Column({QuelvoAppBar({.title = AppBarTitleText(tr("best_location_title")),
                            .leading = PrimaryIconButton({.key = Key("nopay-best-back"),
                                                          .icon = Icons::arrowBack,
                                                          .onPressed =
                                                              [this, page] {
                                                                // The guard must be tested before mounted(), which
                                                                // belongs to the state and may not be called once
                                                                // that is gone. The page closes with false as its
                                                                // result.
                                                                if (page && mounted())
                                                                  MyNavigator::pop(this->context(),
                                                                                   std::any(false));
                                                              },
                                                          .tooltip = tr("back")}),
                            .automaticallyImplyLeading = false}),
              Expanded(CrossFadeSwitcher({.key = Key(std::string("nopay-best-fade-") +
                                                     npBestViewPhaseName(controller().phase)),
                                          .duration = kNpBestViewFade,
                                          .child = std::move(view)}))},
             {.crossAxisAlignment = CrossAxisAlignment::stretch}),
      BgType::circle);
}

// Returns a null widget when the source has no hint, so callers test it before adding it to their
// children.
Widget NopayBestLocationPageState::_hint() {
  if (auto hint = source().hint()) return npBestViewCentred(*hint, Key("nopay-best-switches"));
  return nullptr;
}

// Shows the places to be measured, the choice of a full speed check and the start button. The
// start button calls _start(true); the retry buttons of the results and failure views call
// _start(false).
Widget NopayBestLocationPageState::_intro() {
  Widgets strip;
  for (const auto& country : controller().countries) {
    std::string name = _countryName(country);
    const size_t cities = country.cities().size();
    // The count is added from two cities up: a country with three reads as its name followed by "·
    // 3", one with a single city as its name alone.
    if (cities >= 2) name += " \u00b7 " + std::to_string(cities);
    strip.push_back(Container({.padding = EdgeInsets::symmetric(10, 6),
                               .decoration = BoxDecoration{.color = app_colors::choicePanel,
                                                           .radius = BorderRadius::circular(16)},
                               .child = Row({npBestViewBestFlag(country.flag, 16),
                                             Text(name, {.style = npBestViewBestText(13)})},
                                            {.mainAxisSize = MainAxisSize::min, .spacing = 6})}));
  }
  // The value as of this build. It sets the checkbox, the start button's text and the value a tap
  // on the row will invert.
  const bool full = controller().fullCheck;
  const bool idle = !controller().running();
  // Stays empty while the controller runs, so the checkbox has no handler and the kind of check
  // cannot be changed midway.
  std::function<void(bool)> change;
  if (idle) change = [this](bool on) { controller().setFullCheck(on); };
  const std::string speedTitle = tr("nopay.loc.speed_option");
  // The whole row can be pressed as well as the box. The row sends the opposite of the value it
  // was built with, the box sends the value it is given; both end in setFullCheck, and both lose
  // their handler while a run is on.
  Widget fullSpeed = Pressable(
      {.key = Key("nopay-best-full-speed"),
       .onPressed = idle ? std::function<void()>([this, full] { controller().setFullCheck(!full); })
                         : nullptr,
       .focusRadius = 12,
       .label = speedTitle,
       .child = Container(
           {.padding = EdgeInsets::all(12),
            .decoration = BoxDecoration{.color = app_colors::choicePanel,
                                        .radius = BorderRadius::circular(12)},
            .child = Row(
                {Checkbox({.key = Key("nopay-best-full-speed-box"),
                           .value = full,
                           .onChanged = std::move(change),
                           .activeColor = nopay_palette::lightGreen,
                           .label = speedTitle}),
                 Expanded(Column({Text(speedTitle, {.style = npBestViewBestText(
                                                        14, Colors::white, FontWeight::semiBold)}),
                                  Text(tr("nopay.loc.speed_body"),
                                       {.style = npBestViewBestText(12, nopay_palette::muted)})},
                                 {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 2}))},
                {.spacing = 10})})});
  // _places() is used twice: as a number to choose the plural form and as text to fill in the
  // count.
  Widgets children{
      Text(tr("nopay.loc.best_title"),
           {.style = npBestViewBestText(20, Colors::white, FontWeight::bold)}),
      Text(trPlural("nopay.loc.best_body", static_cast<double>(_places()),
                    {{"count", std::to_string(_places())}}),
           {.style = npBestViewBestText(14, nopay_palette::muted)}),
      Wrap(std::move(strip), {.spacing = 8, .runSpacing = 8}),
      std::move(fullSpeed),
      Center(PrimaryTextButton({.key = Key("nopay-best-start"),
                                .text = tr(full ? "speed_start" : "best_location_start"),
                                .onPressed = [this] { _start(true); }})),
      npBestViewCentred(tr("best_location_start_hint")),
  };
  if (auto hint = _hint()) children.push_back(std::move(hint));
  return npBestViewPage(std::move(children), "intro");
}

// Draws the latency check under way: progress on top, then the results so far, ordered anew on
// each build.
Widget NopayBestLocationPageState::_measuring() {
  const auto& c = controller();
  // A copy, because sorting in place would reorder the controller's own results.
  std::vector<LocationLatency> sorted = c.results;
  // Answered entries come before silent ones, and lower times come first: 40 ms, no answer, 25 ms
  // becomes 25, 40, no answer. The sort is stable, so entries with equal times keep the
  // controller's order and do not swap places between builds.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) {
    if (x.rtt.has_value() != y.rtt.has_value()) return x.rtt.has_value();
    return x.ms() < y.ms();
  });
  // Left empty when there are no locations, which avoids a division by zero. With 3 of 12
  // completed the bar gets 0.25.
  std::optional<double> share;
  if (c.locations > 0) share = static_cast<double>(c.completed) / c.locations;
  Widgets children{
      Text(tr("best_location_measuring"),
           {.style = npBestViewBestText(20, Colors::white, FontWeight::bold)}),
      Text(
          trPlural("best_location_progress", static_cast<double>(c.locations),
                   {{"done", std::to_string(c.completed)}, {"total", std::to_string(c.locations)}}),
          {.key = Key("nopay-best-progress"),
           .style = npBestViewBestText(13, nopay_palette::muted)}),
      ProgressBar({.key = Key("nopay-best-progress-bar"),
                   .value = share,
                   .color = nopay_palette::lightBlue}),
  };
  // These rows carry no badge and no tap: the order can still change, so nothing is marked as
  // fastest or offered for choice yet.
  for (const auto& e : _perCity(sorted)) children.push_back(_row(e, false, false, false, nullptr));
  children.push_back(Center(SecondaryTextButton({.key = Key("nopay-best-cancel"),
                                                 .text = tr("speed_cancel"),
                                                 .onPressed = [this] { _cancel(); }})));
  return npBestViewPage(std::move(children), "measuring");
}

// Draws the speed check: the location being tested if there is one, the current stage with its
// figure, and how many locations are finished.
Widget NopayBestLocationPageState::_download() {
  const auto& c = controller();
  Widgets children{
      Text(tr("speed_title"), {.style = npBestViewBestText(20, Colors::white, FontWeight::bold)}),
      Text(tr("nopay.loc.speed_scope"), {.style = npBestViewBestText(13, nopay_palette::muted)}),
  };
  if (c.speedTarget) children.push_back(_row(*c.speedTarget, false, false, false, nullptr));
  // build() comes here only with a stage set; the fallback to waiting keeps the method valid
  // without one, and then a spinner is shown.
  const DownloadStage stage = c.stage.value_or(DownloadStage::waiting);
  Widget figure;
  if (stage == DownloadStage::downloading) {
    // With the elapsed time in microseconds, bits divided by time come out directly as megabits
    // per second: 2,500,000 bytes in 1,000,000 µs are 20,000,000 / 1,000,000 = 20.0. Before any
    // time has passed a dash is shown, as the division would be by zero.
    const auto us = c.stageElapsed.count();
    const std::string speed =
        us > 0 ? fixedPoint(static_cast<double>(c.stageBytes) * 8.0 / static_cast<double>(us), 1) +
                     " " + tr("speed_unit")
               : "\u2014";
    figure = Text(speed, {.key = Key("nopay-best-speed"),
                          .style = npBestViewBestText(22, Colors::white, FontWeight::bold)});
  } else {
    // Stages other than downloading have no speed to show, so a spinner takes the figure's place.
    figure = Spinner({.thickness = 2, .size = 22});
  }
  children.push_back(Container(
      {.padding = EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = app_colors::choicePanel,
                                   .border = {1, nopay_palette::lightBlue.withOpacity(0.4)},
                                   .radius = BorderRadius::circular(14)},
       .child = Column({Text(tr(downloadStageTextKey(stage)),
                             {.key = Key("nopay-best-stage"), .style = npBestViewBestText(14)}),
                        std::move(figure)},
                       {.spacing = 10})}));
  // The total picks the plural form, not the number done, so the wording stays the same while the
  // count climbs.
  children.push_back(Text(
      trPlural("speed_locations", static_cast<double>(c.speedTotal),
               {{"done", std::to_string(c.speedDone)}, {"total", std::to_string(c.speedTotal)}}),
      {.style = npBestViewBestText(13, nopay_palette::muted)}));
  children.push_back(Center(SecondaryTextButton({.key = Key("nopay-best-cancel-speed"),
                                                 .text = tr("speed_cancel"),
                                                 .onPressed = [this] { _cancel(); }})));
  return npBestViewPage(std::move(children), "measuring");
}

// Splits the ranked entries into answered and silent, merges each half per city, then settles
// which row is chosen before drawing. The rows, the apply button and the error all follow from
// that choice and from _applying.
Widget NopayBestLocationPageState::_results() {
  const auto ranked = controller().outcome().ranked;
  std::vector<LocationLatency> answered, silent;
  // Entries are appended in ranked order, so both halves keep the ranking.
  for (const auto& e : ranked) (e.rtt ? answered : silent).push_back(e);
  const auto reachable = _perCity(answered);
  std::vector<LocationLatency> unreachable;
  for (const auto& e : _perCity(silent)) {
    // A city can have one exit that answered and another that did not. It is then already listed
    // as reachable and must not show up again as unreachable. Country and city must both match.
    const bool listed = std::any_of(reachable.begin(), reachable.end(), [&](const auto& r) {
      return r.country.id == e.country.id && r.package.cityId() == e.package.cityId();
    });
    if (!listed) unreachable.push_back(e);
  }
  // The top row is chosen until the user picks another, and -1 means nothing can be chosen. With
  // rows a, b, c and _selected c the result is 2; a _selected id that is no longer among the rows
  // falls back to 0.
  int chosen = reachable.empty() ? -1 : 0;
  for (size_t i = 0; _selected && i < reachable.size(); ++i)
    if (reachable[i].package.id == *_selected) chosen = static_cast<int>(i);

  Widgets children{Text(tr("best_location_ready"),
                        {.style = npBestViewBestText(20, Colors::white, FontWeight::bold)})};
  // The emptiness test must come first, since front() on an empty list is undefined.
  const bool bestIsCurrent = !reachable.empty() && _isCurrent(reachable.front());
  children.push_back(Text(tr(bestIsCurrent ? "nopay.loc.already_best" : "nopay.loc.pick_hint"),
                          {.key = Key("nopay-best-lead"),
                           .style = npBestViewBestText(14, bestIsCurrent ? nopay_palette::lightGreen
                                                                         : nopay_palette::muted)}));
  if (_via() == "tunnel")
    children.push_back(Text(
        tr("nopay.loc.via_tunnel"),
        {.key = Key("nopay-best-via"), .style = npBestViewBestText(12, nopay_palette::muted)}));
  // The index is the rank: row 0 gets the fastest badge from its place in the ranking, without
  // comparing times again here.
  for (size_t i = 0; i < reachable.size(); ++i) {
    std::function<void()> tap;
    // While a change applies the rows get no tap, so the selection cannot move away from the exit
    // being applied. The id is captured by value because the list ends with this build.
    if (!_applying)
      tap = [this, id = reachable[i].package.id] { setState([&] { _selected = id; }); };
    children.push_back(_row(reachable[i], _isCurrent(reachable[i]), i == 0,
                            static_cast<int>(i) == chosen, std::move(tap)));
  }
  // Unreachable places follow the reachable ones and take no tap, so they can be seen but not
  // chosen.
  for (const auto& e : unreachable)
    children.push_back(_row(e, _isCurrent(e), false, false, nullptr));
  if (controller().fullCheck) {
    children.push_back(
        Text(tr("nopay.loc.speed_scope"), {.style = npBestViewBestText(12, nopay_palette::muted)}));
    // Looks through all ranked entries, not the merged rows, so a valid download counts even if
    // its entry was merged away. The fallback line appears when a full check gave no valid
    // download at all.
    const bool anySpeed = std::any_of(ranked.begin(), ranked.end(), [](const auto& e) {
      return e.download && e.download->valid();
    });
    if (!anySpeed)
      children.push_back(
          Text(tr("speed_fallback"), {.key = Key("nopay-best-speed-fallback"),
                                      .style = npBestViewBestText(12, nopay_palette::muted)}));
  }
  // One of three outcomes: a spinner while applying, the apply button when a row is chosen, or
  // neither when no place answered.
  if (_applying) {
    children.push_back(Center(Spinner({.key = Key("nopay-best-applying"), .size = 28})));
  } else if (chosen >= 0) {
    // Copied so that the button's callback owns its entry; the list it comes from is local to this
    // build.
    const LocationLatency pick = reachable[chosen];
    // Changes only the button's wording. A press calls _apply even when the chosen place is the
    // current one.
    const bool stay = _isCurrent(pick);
    // Counted from one for _apply: the top row is position 1.
    const int position = chosen + 1;
    children.push_back(Center(PrimaryTextButton(
        {.key = Key("nopay-best-apply"),
         .text = tr(stay ? "nopay.loc.stay" : "nopay.loc.go", {{"place", _place(pick)}}),
         .onPressed = [this, pick, position] {
           spawn(_apply(pick, position), "nopay best apply");
         }})));
  }
  if (_error)
    children.push_back(Text(*_error, {.key = Key("nopay-best-error"),
                                      .style = npBestViewBestText(14, app_colors::errorRed),
                                      .align = TextAlign::center}));
  if (auto hint = _hint()) children.push_back(std::move(hint));
  // Empty while applying, so a new measurement cannot be started from this button until the change
  // has settled.
  std::function<void()> retry;
  if (!_applying) retry = [this] { _start(false); };
  children.push_back(Center(SecondaryTextButton(
      {.key = Key("nopay-best-retry"), .text = tr("best_location_retry"), .onPressed = retry})));
  return npBestViewPage(std::move(children), "done");
}

// The retry button has the same key as the one on the results view. The two views belong to
// different phases, so one build holds only one of them.
Widget NopayBestLocationPageState::_failed() {
  return npBestViewPage({Text(tr("best_location_failed"),
                              {.key = Key("nopay-best-failed"),
                               .style = npBestViewBestText(20, Colors::white, FontWeight::bold)}),
                         Text(tr("best_location_failed_body"),
                              {.style = npBestViewBestText(14, nopay_palette::muted)}),
                         Center(PrimaryTextButton({.key = Key("nopay-best-retry"),
                                                   .text = tr("best_location_retry"),
                                                   .onPressed = [this] { _start(false); }}))},
                        "failed");
}

// Draws one place for the measuring, download and results views. The caller decides on badges,
// selection and tap; the row itself only reads the entry.
Widget NopayBestLocationPageState::_row(const LocationLatency& entry, bool current, bool fastest,
                                        bool selected, std::function<void()> onTap) {
  const std::string country = _countryName(entry.country);
  const std::string city = _cityName(entry.package);
  Widgets names{Text(country, {.style = npBestViewBestText(15, Colors::white, FontWeight::bold),
                               .maxLines = 1,
                               .overflow = TextOverflow::ellipsis})};
  // The city line is left out when it would say nothing new: for a city state such as Singapore
  // the name stands once.
  if (!city.empty() && city != country)
    names.push_back(Text(city, {.style = npBestViewBestText(12.5, nopay_palette::muted)}));
  Widgets badges;
  if (fastest)
    badges.push_back(npBestViewBadge(tr("best_location_fastest"), nopay_palette::lightGreen));
  if (current) badges.push_back(npBestViewBadge(tr("nopay.loc.current"), nopay_palette::lightBlue));
  // An empty badge row would still take up the column's spacing, so it is added only when it has
  // content.
  if (!badges.empty()) names.push_back(Row(std::move(badges), {.spacing = 6}));
  Widgets right{
      Text(entry.rtt ? tr("best_location_ms", {{"ms", std::to_string(entry.ms())}})
                     : tr("best_location_no_answer"),
           {.style = npBestViewBestText(14, entry.rtt ? Colors::white : nopay_palette::muted,
                                        FontWeight::semiBold)})};
  // There are three cases: no download entry gives no line, a valid one its speed with one
  // decimal, and one that is not valid the "unavailable" text.
  if (entry.download) {
    if (entry.download->valid()) {
      right.push_back(
          Text(fixedPoint(entry.download->mbps().value_or(0), 1) + " " + tr("speed_unit"),
               {.style = npBestViewBestText(12, nopay_palette::lightGreen)}));
    } else {
      right.push_back(
          Text(tr("speed_unavailable"), {.style = npBestViewBestText(12, nopay_palette::muted)}));
    }
  }
  // Keyed by the exit's id, not by its position, so a row keeps its identity when the list is
  // sorted anew.
  const Key key("nopay-best-row-" + entry.package.id);
  // Selection shows in three ways at once: a different ground, a blue border and a border of 1.5
  // instead of 1.
  Widget body = Container(
      {.padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = selected ? kNpBestSelected : app_colors::choicePanel,
                                   .border = {selected ? 1.5 : 1.0,
                                              selected ? nopay_palette::lightBlue
                                                       : Colors::white.withOpacity(0.06)},
                                   .radius = BorderRadius::circular(12)},
       .child =
           Row({npBestViewBestFlag(entry.country.flag, 22),
                Expanded(Column(std::move(names),
                                {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 3})),
                Column(std::move(right),
                       {.crossAxisAlignment = CrossAxisAlignment::end, .spacing = 3})},
               {.spacing = 12})});
  // Without a tap the row is a plain container, so it does not present itself as a button. The key
  // is the same in both forms.
  if (!onTap) return Container({.key = key, .child = std::move(body)});
  // The visible texts are spread over several widgets, so the place's name is given as the one
  // label for the press.
  return Pressable({.key = key,
                    .onPressed = std::move(onTap),
                    .focusRadius = 12,
                    .label = _place(entry),
                    .child = std::move(body)});
}

}  // namespace quelvo

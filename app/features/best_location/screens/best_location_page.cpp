// The best-location page's frame: life cycle, the preparation ("setup") and its retry, the mode,
// the animated view switch and the intro shown before a run.
#include "features/best_location/screens/best_location_page.h"

#include <algorithm>
#include <map>

#include "features/best_location/best_location_phase_view.h"
#include "features/best_location/best_location_theme.h"
#include "features/best_location/location_rtt_label.h"
#include "localization/translations.h"
#include "models/place_text.h"
#include "services/speed_test_gate/speed_test_gate.h"
#include "utils/app_bar_inset.h"
#include "utils/my_navigator.h"
#include "widgets/animated_switcher.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/control_row.h"
#include "widgets/controls.h"
#include "widgets/notice_impression.h"
#include "widgets/others/primary_background.h"
#include "widgets/pop_back_button.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

constexpr auto kViewSwitch = Duration(280);
constexpr auto kViewResize = Duration(220);
constexpr auto kModeHighlight = Duration(160);
constexpr double kViewSlide = 0.02;
// This is 24 hours. The test in _earlier() is strict, so a stored time of exactly this age still
// shows.
constexpr auto kEarlierMaxAge = std::chrono::seconds(86400);
constexpr size_t kEarlierMax = 5;
constexpr double kContentMaxWidth = 640;

// A throw at once shows as a failed future.
template <class T, class F>
Task<T> guardedCall(const F& fn) {
  // An empty callback takes the same path as a throwing one: both end as a failed future, so
  // _retrySetup() needs no error branch of its own. An error raised later, inside the returned
  // task, isn't caught here; it surfaces where that task is awaited.
  try {
    if (fn) return fn();
    throw std::runtime_error("no preparation");
  } catch (...) {
    Completer<T> failed;
    failed.completeError(std::current_exception());
    return failed.future();
  }
}

// Waits for one preparation and stores its outcome if the page still wants it. As a coroutine it
// takes the alive token, the generation and the task by value, so that they last through the wait,
// during which self may be destroyed. The controller pointer is only compared, never dereferenced.
Task<void> adoptSetup(BestLocationPageState* self, Alive alive, int generation,
                      const BestLocationController* controller, Task<BestLocationSetup> setup) {
  std::optional<BestLocationSetup> value;
  try {
    value = co_await setup;
  } catch (const std::exception&) {
    value.reset();
  }
  // alive must be tested first: with the page gone, the short circuit keeps the later terms from
  // touching self. The generation drops an overtaken attempt: if the first preparation ran as
  // generation 1 and a retry made it 2, a late answer to the first ends here and can't overwrite
  // the second. The last two terms drop a result for a controller that was replaced or is no
  // longer current.
  if (!alive || !self->mounted() || self->_setupGeneration != generation ||
      &self->controller() != controller || !self->controller().isCurrent()) {
    co_return;
  }
  self->setState([&] {
    if (value) {
      self->_setup = std::move(value);
      self->_setupFailed = false;
    } else {
      // No setup is stored on failure, so _preparing() remains true and the intro keeps its status
      // row, which now offers the retry.
      self->_setupFailed = true;
    }
  });
}

}  // namespace

std::unique_ptr<StateBase> BestLocationPage::createState() const {
  return std::make_unique<BestLocationPageState>();
}
Widget MakeBestLocationPage(BestLocationPageArgs args) {
  auto w = std::make_shared<BestLocationPage>(std::move(args));
  w->key = Key("best-location-page");
  return w;
}

TextStyle BestLocationPageState::_t(double size, Color color, std::optional<double> height,
                                    FontWeight weight) {
  return {.family = std::string("Raleway"),
          .size = size,
          .weight = weight,
          .color = color,
          .height = height};
}

void BestLocationPageState::listen() {
  controllerSub_ = controller().addListener([this] { _onChange(); });
}

// The subscriptions are made before the cache load and the two lookups start, so that a change
// these cause already rebuilds the page. Nothing is awaited here, so the intro can show while they
// run.
void BestLocationPageState::initState() {
  SpeedTestGate::enterBestLocation();
  entered_ = true;
  listen();
  cacheSub_ = LocationRttCache::changes().addListener([this] { _onChange(); });
  spawn(LocationRttCache::load(), "best location rtt cache");
  _acceptHome(args().home);
  _acceptSetup(args().setup);
}

// Compares the controller alone: a rebuild with the same one keeps the prepared data, even if
// other arguments differ. With a new controller, the setup and the home country loaded for the old
// one are dropped before the new tasks are accepted.
void BestLocationPageState::didUpdateWidget(const BestLocationPage& old) {
  if (old.args.controller == args().controller) return;
  listen();
  // From here on a setup still under way for the old controller no longer matches its generation.
  // _acceptSetup() raises the counter again, which changes nothing, since only equality is tested
  // and gaps in the numbers don't matter.
  ++_setupGeneration;
  ++_homeGeneration;
  _setup.reset();
  _loadedHome.reset();
  _setupFailed = false;
  _homeDirect = true;
  _acceptHome(args().home);
  _acceptSetup(args().setup);
}

void BestLocationPageState::dispose() {
  // Paired with the call in initState(); the flag lets the gate be left at most once, and not at
  // all if it was never entered.
  if (entered_) SpeedTestGate::leaveBestLocation();
  entered_ = false;
  // The listeners go before the cancel below, so that a notification sent by cancel() doesn't
  // reach _onChange() of a page being torn down.
  controllerSub_.reset();
  cacheSub_.reset();
  if (args().controller && controller().phase == BestLocationPhase::measuring)
    controller().cancel();
}

void BestLocationPageState::_onChange() {
  if (mounted()) setState();
}

void BestLocationPageState::_acceptSetup(Task<BestLocationSetup> setup) {
  // The counter goes up even when the task is invalid, so a call without a task still retires the
  // one before it. In that case nothing is spawned and _setup keeps its present value.
  const int generation = ++_setupGeneration;
  if (!setup.valid()) return;
  spawn(adoptSetup(this, alive(), generation, &controller(), std::move(setup)),
        "best location setup");
}

// Restarts the home lookup along with the setup. A missing or throwing prepareSetup leads back to
// the failed state and its retry button by way of guardedCall(). Clearing the flag first brings
// the spinner back. With a controller that is no longer current the tap does nothing, since
// adoptSetup() would discard the answer anyway.
void BestLocationPageState::_retrySetup() {
  if (!controller().isCurrent()) return;
  setState([&] { _setupFailed = false; });
  _acceptHome(guardedCall<std::optional<DirectCountry>>(args().reloadHome));
  _acceptSetup(guardedCall<BestLocationSetup>(args().prepareSetup));
}

// Settles the mode on first use, then returns the stored choice. A mode the controller already
// holds wins; otherwise the page takes the pair mode. It's called while building, so it assigns
// the field directly and not through setState().
BestLocationMode BestLocationPageState::mode() {
  if (!_mode) {
    // The controller takes no mode as single: a default pair view must say so, or the run would
    // pick its download locations by the single rules.
    _mode = controller().mode.value_or(BestLocationMode::entryAndExit);
    controller().mode = *_mode;
  }
  return *_mode;
}

// Page and controller each hold a copy of the mode, and both change in the same setState() so that
// they don't drift apart. No run starts here; the page only rebuilds, with a new key for the view.
void BestLocationPageState::_setMode(BestLocationMode m) {
  setState([&] {
    _mode = m;
    controller().mode = m;
  });
}

Widget BestLocationPageState::build(BuildContext& context) {
  BuildContext* at = &context;
  const BestLocationPhase phase = controller().phase;
  const BestLocationMode m = mode();
  Widget view = bestLocationPhaseView(phase, {.intro = [this] { return _intro(); },
                                              .measuring = [this] { return _measuring(); },
                                              .done = [this] { return _results(); },
                                              .failed = [this] { return _failed(); }});
  // Keyed by (phase, mode): either change brings the new view in.
  Widget keyed = KeyedBox(
      std::move(view), Key("best-location-view-" + std::to_string(static_cast<int>(phase)) + "-" +
                           std::to_string(static_cast<int>(m))));
  Widget switcher = AnimatedSwitcher(
      {.duration = kViewSwitch,
       .switchInCurve = Curves::easeOutCubic,
       .switchOutCurve = bestLocationEaseInCubic(),
       .transitionBuilder =
           [](Widget child, double v) {
             // For a view coming in, v goes from 0 to 1. At 0 it is transparent and moved down by
             // 2 percent of its height, at 0.5 the shift is 0.02 * 0.5, or 1 percent, and at 1 it
             // rests in place.
             return Opacity(v, FractionalTranslation({0, kViewSlide * (1 - v)}, std::move(child)));
           },
       .alignment = Alignment::topCenter(),
       .child = std::move(keyed)});
  // The switcher blends views of different heights, so a second animation eases the height itself.
  // Both align to the top, which keeps the content from jumping while the box grows or shrinks.
  Widget sized = AnimatedSize({.duration = kViewResize,
                               .curve = Curves::easeOutCubic,
                               .alignment = Alignment::topCenter(),
                               .child = std::move(switcher)});

  // The bar lies over the scroll view in the Stack below, so the content starts under the system
  // inset plus the toolbar, with 8 more as a gap. Without this the heading would begin behind the
  // bar.
  const double top = mediaOf(context).padding.top + kToolbarHeight;
  Widget scroll = ScrollView(
      {.key = Key("best-location-scroll"),
       .padding = EdgeInsets::only(16, top + 8, 16, 24),
       .child = Align({.alignment = Alignment::topCenter(),
                       .child = ConstrainedBox({.maxWidth = kContentMaxWidth, .child = sized})})});
  Widget back = PopBackButton(*at, Key("best-location-back"));
  // The title is the bar's only action, on the right; the back button alone is on the left.
  Widget title = Padding(EdgeInsets::only(0, 0, 16, 0), AppBarTitleText(tr("best_location_title")));
  Widget bar = QuelvoAppBar(
      {.leading = back, .actions = {std::move(title)}, .automaticallyImplyLeading = false});
  return PrimaryBackground(
      Stack({PositionedFill(scroll), Positioned({.left = 0, .top = 0, .right = 0, .child = bar})},
            {.fit = StackFit::expand}),
      BgType::circle, Key("best-location-body"));
}

Widget BestLocationPageState::_intro() {
  Widgets list;
  list.push_back(Text(tr("best_location_choose_title"),
                      {.style = _t(22, Colors::white, 1.25, FontWeight::bold)}));
  list.push_back(_modeCard(BestLocationMode::single, app_icons::bolt,
                           tr("best_location_mode_single"), tr("best_location_mode_single_body"),
                           Key("best-location-mode-single")));
  list.push_back(_modeCard(BestLocationMode::entryAndExit, app_icons::split,
                           tr("best_location_mode_pair"), tr("best_location_mode_pair_body"),
                           Key("best-location-mode-pair")));
  list.push_back(_fullSpeedOption());
  if (auto earlier = _earlier(); !earlier.empty()) list.push_back(_earlierCard(earlier));
  // _preparing() is also true after a failure, so this one row shows either the spinner or the
  // retry. The start button below doesn't wait for the setup.
  if (_preparing()) list.push_back(_setupStatus());
  if (auto home = _home()) list.push_back(_homeDirectCard(*home));
  list.push_back(AnimatedSize({.duration = kViewResize,
                               .curve = Curves::easeOut,
                               .alignment = Alignment::topCenter(),
                               .child = _benefits()}));
  std::string label;
  if (controller().running())
    label = tr("speed_stopping");
  else
    label = (controller().fullCheck ? tr("speed_start") : tr("best_location_start"));
  list.push_back(_primaryButton(Key("best-location-start"), label, [this] {
    mode();
    spawn(controller().start(), "best location run");
  }));
  list.push_back(
      Center(Text(tr("best_location_start_hint"),
                  {.style = _t(12, BestLocationColors::muted, 1.35), .align = TextAlign::center})));
  return bestLocationColumn(std::move(list));
}

Widget BestLocationPageState::_modeCard(BestLocationMode m, IconData icon, const std::string& title,
                                        const std::string& body, Key key) {
  const bool selected = mode() == m;
  const Color accent = BestLocationColors::blue;
  Widget tile = AnimatedContainer(
      {.duration = kModeHighlight,
       .width = 40.0,
       .height = 40.0,
       .decoration =
           BoxDecoration{.color = selected ? accent.withAlpha(0.22) : app_colors::cardTint,
                         .radius = BorderRadius::circular(12)},
       .alignment = Alignment::center(),
       .child = Icon(icon, {.size = 22, .color = selected ? accent : BestLocationColors::muted})});
  Widget texts = Column({Text(title, {.style = _t(15, Colors::white, 1.25, FontWeight::semiBold)}),
                         Text(body, {.style = _t(12.5, BestLocationColors::muted, 1.35)})},
                        {.crossAxisAlignment = CrossAxisAlignment::start,
                         .mainAxisSize = MainAxisSize::min,
                         .spacing = 3});
  Widget card = AnimatedContainer(
      {.duration = kModeHighlight,
       .decoration =
           BoxDecoration{
               .color = selected ? Color::argb(0xFF12213D) : BestLocationColors::card,
               .border = {selected ? 2.0 : 1.0, selected ? accent : BestLocationColors::outline},
               .radius = BorderRadius::circular(16)},
       .padding = EdgeInsets::all(14),
       .child = Row({tile, SizedBox(12, 0), Expanded(texts), SizedBox(8, 0), _radio(selected)})});
  return GestureDetector(
      {.key = std::move(key), .onTap = [this, m] { _setMode(m); }, .child = std::move(card)});
}

Widget BestLocationPageState::_radio(bool selected) {
  const Color accent = BestLocationColors::blue;
  return AnimatedContainer(
      {.duration = kModeHighlight,
       .width = 22.0,
       .height = 22.0,
       .decoration = BoxDecoration{.color = selected ? accent : Colors::transparent,
                                   .border = {2, selected ? accent : BestLocationColors::muted},
                                   .circle = true},
       .alignment = Alignment::center(),
       .child = selected ? Icon(Icons::check, {.size = 14, .color = Colors::white}) : Widget()});
}

Widget BestLocationPageState::_fullSpeedOption() {
  const bool enabled = !controller().running();
  // An empty onChanged is how the box is disabled during a run. The toggle of the whole row is
  // derived from it further down, so box and row switch off together.
  std::function<void(bool)> onChanged;
  if (enabled) onChanged = [this](bool v) { controller().setFullCheck(v); };
  Widget box = Checkbox({.key = Key("best-location-full-speed"),
                         .value = controller().fullCheck,
                         .onChanged = onChanged,
                         .activeColor = BestLocationColors::blue});
  Widget texts = Column(
      {Text(tr("speed_option"), {.style = _t(14, Colors::white, 1.25, FontWeight::semiBold)}),
       Text(tr("speed_option_body"), {.style = _t(12, BestLocationColors::muted, 1.35)})},
      {.crossAxisAlignment = CrossAxisAlignment::start,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 2});
  std::function<void()> toggle;
  if (onChanged) toggle = [onChanged, on = controller().fullCheck] { onChanged(!on); };
  return ControlRow({.role = SemanticsRole::checkBox,
                     .title = tr("speed_option"),
                     .subtitle = tr("speed_option_body"),
                     .checked = controller().fullCheck,
                     .onToggle = std::move(toggle),
                     .child = bestLocationCard({Row({box, SizedBox(10, 0), Expanded(texts)})},
                                               Key("best-location-full-speed-tile"))});
}

// Collects stored times for the intro without measuring anything: each package with a location is
// looked up in the cache, the quickest per place is kept, and the list is sorted and cut. An empty
// result makes _intro() leave the card out.
std::vector<BestLocationPageState::EarlierEntry> BestLocationPageState::_earlier() const {
  std::vector<EarlierEntry> kept;
  std::map<std::string, size_t> byPlace;
  for (const auto& country : controller().countries) {
    for (const auto& package : country.packages) {
      const std::string location = package.location.value_or("");
      if (place_text::trimmed(location).empty()) continue;
      auto row = LocationRttCache::of(location);
      if (!row || row->age() > kEarlierMaxAge) continue;
      // Several packages can stand in one city, so places are told apart by country id and city id
      // together. Given two packages of 48 ms and 31 ms in one city, the first takes a slot and
      // the second replaces it there, leaving one line of 31 ms.
      const std::string place = country.id + "|" + package.cityId();
      auto it = byPlace.find(place);
      if (it == byPlace.end()) {
        // The map stores a position in kept, not a pointer, since push_back may move the elements.
        // The positions hold only as long as the order does, so sorting has to wait until the
        // loops are done.
        byPlace[place] = kept.size();
        kept.push_back({country, package, *row});
      } else if (row->ms < kept[it->second].row.ms) {
        kept[it->second] = {country, package, *row};
      }
    }
  }
  // Stable, so places with equal times keep the order in which they were first met. The cut comes
  // afterwards and so removes the slowest: of eight places, the last three.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.row.ms < b.row.ms; });
  if (kept.size() > kEarlierMax) kept.resize(kEarlierMax);
  return kept;
}

Widget BestLocationPageState::_earlierCard(const std::vector<EarlierEntry>& entries) {
  Widgets lines{Text(upperCase(tr("best_location_earlier_title"), Translations::language()),
                     {.style = _t(11, BestLocationColors::muted, 1.2, FontWeight::bold)})};
  for (const auto& e : entries) {
    LocationLatency l{.country = e.country, .package = e.package};
    lines.push_back(
        Row({_flag(e.country), SizedBox(10, 0),
             Expanded(Text(_label(l),
                           {.style = _t(13.5), .maxLines = 1, .overflow = TextOverflow::ellipsis})),
             SizedBox(8, 0),
             Widget(std::make_shared<LocationRttLabel>(
                 e.row, false, Key("best-location-earlier-rtt-" + e.package.id)))},
            {.key = Key("best-location-earlier-" + e.package.id)}));
  }
  return bestLocationCard(std::move(lines), Key("best-location-earlier"));
}

Widget BestLocationPageState::_setupStatus() {
  Widgets row;
  if (!_setupFailed) {
    row.push_back(Spinner({.color = BestLocationColors::muted, .thickness = 2, .size = 14}));
    row.push_back(SizedBox(10, 0));
  }
  const std::string text =
      (_setupFailed ? tr("services_invalid_response") : tr("best_location_preparing"));
  const Alive alive = this->alive();
  auto* self = this;
  // The generation is part of both key and identity, so a failure after a retry counts as a notice
  // of its own. The wrapper is there beside the spinner as well, but stillCurrent answers false
  // until the setup has failed.
  row.push_back(Expanded(NoticeImpression(
      {.key = Key("best-location-setup-notice-" + std::to_string(_setupGeneration)),
       .reason = "best_location_setup_failed",
       .severity = "error",
       .presentation = "inline",
       .identity = std::to_string(_setupGeneration),
       .stillCurrent = [alive, self]() -> std::optional<bool> {
         // alive comes first so that self isn't read once the page has gone.
         return alive && self->_setupFailed && self->controller().isCurrent();
       },
       .child = Text(text, {.style = _t(13, BestLocationColors::muted, 1.35)})})));
  if (_setupFailed) {
    row.push_back(TextButton({.key = Key("best-location-setup-retry"),
                              .label = tr("try_again"),
                              .onPressed = [this] { _retrySetup(); }}));
  }
  return Row(std::move(row), {.key = Key("best-location-preparing")});
}

// The two modes differ in how the list opens: the pair mode has the diagram and two reasons of its
// own, the single mode a title and one reason. The last three points close both lists, the first
// of them worded per mode.
Widget BestLocationPageState::_benefits() {
  Widgets points;
  const bool pair = mode() == BestLocationMode::entryAndExit;
  if (pair) {
    points.push_back(_routeDiagram());
    points.push_back(Divider({.color = BestLocationColors::outline}));
    points.push_back(_point(app_icons::split, tr("best_location_why_split")));
    points.push_back(_point(Icons::public_, tr("best_location_why_exits")));
  } else {
    points.push_back(Text(tr("best_location_benefits_title"),
                          {.style = _t(14, Colors::white, 1.25, FontWeight::semiBold)}));
    points.push_back(_point(app_icons::speed, tr("best_location_why_fast")));
  }
  points.push_back(_point(app_icons::group, (pair ? tr("best_location_why_family_pair")
                                                  : tr("best_location_why_family"))));
  points.push_back(_point(app_icons::devices, tr("best_location_why_devices")));
  points.push_back(_point(app_icons::autorenew, tr("best_location_why_change")));
  return bestLocationCard(std::move(points), Key("best-location-benefits"));
}

Widget BestLocationPageState::_point(IconData icon, const std::string& text) {
  return Row({Icon(icon, {.size = 18, .color = BestLocationColors::blue}), SizedBox(10, 0),
              Expanded(Text(text, {.style = _t(13, Colors::white, 1.35)}))},
             {.crossAxisAlignment = CrossAxisAlignment::start});
}

}  // namespace quelvo

/*
 * Builds the page of a running trial: connection card, stage bar, check results and the buttons to
 * keep the service or sign in. The page's state listens to the engine and rebuilds on change,
 * drawing from the engine's current view, whose bc part may be null and then gives way to
 * fallbacks. One width function serves both the bar's painter and its labels, so the two line up.
 * A host above the page turns the plain button callbacks into actions that receive a context
 * answering none once the page is gone.
 */
#include "features/nopay/flow_c/nopay_c_checks_page.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "features/nopay/flow_b/nopay_big_button.h"
#include "features/nopay/flow_bc/nopay_bc_kit.h"
#include "features/nopay/flow_bc/nopay_bc_live.h"
#include "features/nopay/flow_bc/nopay_kit_flag.h"
#include "features/nopay/flow_c/nopay_c_ladder.h"
#include "features/nopay/flow_c/nopay_custom_check_sheet.h"
#include "features/nopay/home/nopay_home_view.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_picking_page.h"
#include "features/nopay/ui/nopay_card_look.h"
#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/labelled_tap.h"
#include "widgets/others/primary_background.h"
#include "widgets/rebuild_on_change.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr Color kC3Track = Color::rgb(0x1E293B);
constexpr Color kC3Outline = Color::rgb(0x475569);

// The space between neighbouring segments of the bar. Three segments have two gaps, so the width
// function takes it off twice, and the painter and the labels add it back when they place things.
constexpr double kC3Gap = 6;
constexpr double kC3BarHeight = 8;
constexpr double kC3ForeverWidth = 84;

// Speed leaves the switch by break and shares the final return, so a category without a case of
// its own would also get the speed icon.
IconData c3CategoryIcon(NopayCheckCategory category) {
  switch (category) {
    case NopayCheckCategory::foreign:
      return Icons::public_;
    case NopayCheckCategory::video:
      return app_icons::playCircleOutline;
    case NopayCheckCategory::social:
      return app_icons::people;
    case NopayCheckCategory::messenger:
      return app_icons::chatBubbleOutline;
    case NopayCheckCategory::localDirect:
      return Icons::home;
    case NopayCheckCategory::speed:
      break;
  }
  return app_icons::speed;
}

Widget c3Link(Key key, const std::string& label, TextStyle style, std::function<void()> onTap) {
  return LabelledTap(
      std::move(key), label, onTap,
      Padding(EdgeInsets::symmetric(4, 6), Text(label, {.style = style,
                                                        .maxLines = 2,
                                                        .overflow = TextOverflow::ellipsis,
                                                        .align = TextAlign::center})));
}

Widget c3OneLine(const std::string& text, TextStyle style, TextAlign align = TextAlign::start) {
  return Text(text,
              {.style = style, .maxLines = 1, .overflow = TextOverflow::ellipsis, .align = align});
}

// ---- soon strip ----

Widget c3SoonStrip(int64_t stage2Minutes, std::function<void()> onSignIn) {
  const std::string strip = npBcTr("c4_strip", {{"m", std::to_string(stage2Minutes)}});
  return Container(
      {.key = Key("nopay-c4-strip"),
       .padding = EdgeInsets::symmetric(14, 10),
       .decoration = BoxDecoration{.color = nopay_palette::orange.withOpacity(0.14),
                                   .border = {1, nopay_palette::orange.withOpacity(0.5)},
                                   .radius = BorderRadius::circular(12)},
       .child =
           Row({Expanded(Text(strip, {.style = {.size = 13.5, .color = Colors::white},
                                      .maxLines = 3,
                                      .overflow = TextOverflow::ellipsis})),
                c3Link(Key("nopay-c4-signin"), npBcTr("c4_signin") + " \u203a",
                       {.size = 13.5, .weight = FontWeight::bold, .color = nopay_palette::orange},
                       std::move(onSignIn))},
               {.spacing = 8})});
}

// ---- connection card ----

Widget c3ConnectionCard(const NopayHomeView& view, bool soon) {
  // Borrowed from the view and possibly null; without it the card simply leaves out the stage's
  // total.
  const NopayBcView* bc = view.bc.get();
  const bool connected = view.tunnelLook == NopayTunnelLook::connected;
  // With a separate entry place the last line shows both flags and names the entry city, or the
  // entry country when the city name is empty. Otherwise it shows the exit flag and a fixed text.
  const bool pair = view.entryPlace && !view.entryPlace->isEmpty();
  const int64_t remaining = view.remainingSeconds.value_or(0);

  Widget power = IconMark(
      56,
      BoxDecoration{
          .color = (connected ? nopay_palette::green : nopay_palette::greyBlue).withOpacity(0.18),
          .border = {2, connected ? nopay_palette::green : nopay_palette::greyBlue},
          .circle = true},
      Icon(Icons::powerSettings,
           {.size = 28, .color = connected ? nopay_palette::green : nopay_palette::greyBlue}));

  // The status text takes the space left over and is cut with an ellipsis, so a long translation
  // does not push out the countdown beside it.
  Widgets first{
      Expanded(c3OneLine(connected ? npBcTr("c3_connected") : npTr("row_connecting"),
                         {.size = 15,
                          .weight = FontWeight::bold,
                          .color = connected ? nopay_palette::green : nopay_palette::blue}))};
  // Tabular figures give the digits one width, so the text does not shift sideways as the seconds
  // run.
  first.push_back(
      Text(npCountdown(remaining), {.key = Key("nopay-c3-countdown"),
                                    .style = {.size = 24,
                                              .weight = FontWeight::bold,
                                              .color = soon ? nopay_palette::orange : Colors::white,
                                              .fontFeatures = "tnum"}}));
  if (bc && bc->stageSeconds) {
    // The total is not allowed to read less than the time left: with 700 seconds remaining in a
    // stage of 600, it shows 700.
    const int64_t total = std::max(remaining, *bc->stageSeconds);
    first.push_back(
        Text(npBcTr("c3_of", {{"total", npCountdown(total)}}),
             {.key = Key("nopay-c3-of"),
              .style = {.size = 12, .color = nopay_palette::greyBlue, .fontFeatures = "tnum"}}));
  }

  Widgets third;
  if (pair) {
    third.push_back(npFlag(view.entryPlace->country, 16));
    third.push_back(Icon(Icons::arrowForward, {.size = 12, .color = nopay_palette::greyBlue}));
  }
  third.push_back(npFlag(view.exitPlace.country, 16));
  const std::string route = pair ? npBcTr("c3_entry", {{"city", view.entryPlace->cityName.empty()
                                                                    ? view.entryPlace->countryName
                                                                    : view.entryPlace->cityName}})
                                 : npBcTr("c3_kestrix");
  third.push_back(Expanded(c3OneLine(route, {.size = 12.5, .color = nopay_palette::greyBlue})));

  Widget texts = Column(
      {Row(std::move(first), {.crossAxisAlignment = CrossAxisAlignment::center, .spacing = 6}),
       c3OneLine(view.exitPlace.label(), {.size = 14, .color = Colors::white}),
       Row(std::move(third), {.spacing = 6})},
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 4});
  return Container({.key = Key("nopay-c3-connection"),
                    .padding = EdgeInsets::all(14),
                    .decoration = npCardDecoration(16),
                    .child = Row({power, Expanded(std::move(texts))}, {.spacing = 14})});
}

// ---- ladder ----

Widget c3Ladder(const NopayHomeView& view) {
  // The look is copied into the builder below, which runs at layout time, so nothing there depends
  // on the view reference still being valid.
  const NopayCLadderLook look = nopayCLadderLook(view);
  return LayoutBuilder(
      [look](BuildContext&, const Constraints& c) -> Widget {
        // The widths need a finite number. An unbounded parent counts as 0, which makes all three
        // segments 0 wide, and the painter then skips them.
        const double width = std::isfinite(c.maxWidth) ? c.maxWidth : 0;
        const NopayCLadderWidths w = nopayCLadderWidths(width, look.minutes1, look.minutes2);
        // Decides which of the first two labels is worded as the current one and drawn in green.
        const bool stage2 = look.step >= 2;
        const std::string m1 = std::to_string(look.minutes1);
        const std::string m2 = std::to_string(look.minutes2);
        Widget first =
            c3OneLine(npBcTr(stage2 ? "c3_stage1" : "c3_stage1_now", {{"m", m1}}),
                      {.size = 11.5,
                       .weight = FontWeight::medium,
                       .color = stage2 ? nopay_palette::greyBlue : nopay_palette::green});
        Widget second =
            c3OneLine(npBcTr(stage2 ? "c3_stage2_now" : "c3_stage2", {{"m", m2}}),
                      {.size = 11.5,
                       .weight = FontWeight::medium,
                       .color = stage2 ? nopay_palette::green : nopay_palette::paleBlue},
                      TextAlign::right);
        Widget forever = c3OneLine(
            "\u221e " + npBcTr("c3_forever"),
            {.size = 11.5, .color = stage2 ? nopay_palette::paleBlue : nopay_palette::greyBlue},
            TextAlign::right);
        // The labels lie in a Stack because their boxes may be wider than their segments and
        // overlap. At width 332 with stages of 10 and 30 minutes the segments are 68, 204 and 48
        // wide. The first label may then run from 0 to 165.8, the second ends at 252 with its text
        // to the right, and the last takes 84 at the right edge, more than its segment has.
        Widget labels = SizedBox(
            width, 18,
            Stack(
                {Positioned(
                     {.left = 0, .top = 0, .width = w.w1 + kC3Gap + 0.45 * w.w2, .child = first}),
                 Positioned({.left = w.w1 + kC3Gap,
                             .top = 0,
                             .width = std::max(0.0, w.w2 - 26),
                             .child = second}),
                 Positioned({.top = 0, .right = 0, .width = kC3ForeverWidth, .child = forever})}));
        // The painter computes its segments from the width it is given, so bar and labels agree
        // only while both get this same width and look.
        return Column({CustomPaint({.key = Key("nopay-c3-bar"),
                                    .painter = std::make_shared<NopayCLadderPainter>(look),
                                    .size = {width, kC3BarHeight}}),
                       std::move(labels)},
                      {.crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min,
                       .spacing = 8});
      },
      Key("nopay-c3-ladder"));
}

// ---- checks ----

struct C3Row {
  Key key;
  IconData icon;
  std::string name;
  std::optional<std::string> sub;
  // Puts sub on a line of its own; it has no effect when sub is empty.
  bool twoLine = false;
  // Pieces placed after the name on its line. The two-line form does not draw them.
  Widgets extra;
  // Shown at the right end of the row; an empty one is left out.
  Widget mark;
};

// Takes the row by value, so that its key and widgets can be moved into the tree.
Widget c3CheckRow(C3Row r) {
  const TextStyle nameStyle{.size = 14.5, .weight = FontWeight::medium, .color = Colors::white};
  Widget text;
  if (r.twoLine && r.sub) {
    text = Column({c3OneLine(r.name, nameStyle),
                   c3OneLine(*r.sub, {.size = 12, .color = nopay_palette::greyBlue})},
                  {.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 2});
  } else {
    // Name and sub become spans of one text, so they wrap together as a single paragraph.
    std::vector<TextSpan> spans{{r.name, nameStyle}};
    if (r.sub)
      spans.push_back(
          {"  " + *r.sub,
           {.size = 12, .weight = FontWeight::regular, .color = nopay_palette::greyBlue}});
    // Extra pieces take width from the name, so it may then wrap to four lines instead of two.
    text = RichText(std::move(spans),
                    {.maxLines = r.extra.empty() ? 2 : 4, .overflow = TextOverflow::ellipsis});
    if (!r.extra.empty()) {
      // Flexible lets a short name keep its own width, so the pieces follow right after it instead
      // of at the far edge.
      Widgets line{Flexible(std::move(text))};
      for (auto& piece : r.extra) line.push_back(std::move(piece));
      text = Row(std::move(line), {.spacing = 6});
    }
  }
  Widgets row{Icon(r.icon, {.size = 22, .color = nopay_palette::paleBlue}),
              Expanded(std::move(text))};
  if (r.mark) row.push_back(std::move(r.mark));
  return Container({.key = std::move(r.key),
                    .padding = EdgeInsets::symmetric(14, 12),
                    .decoration = npCardDecoration(14),
                    .child = Row(std::move(row), {.spacing = 12})});
}

// Pending falls out of the switch to the spinner. Unlike the small pill, this mark has no waiting
// option and spins whenever the check is pending.
Widget c3ChipMark(NopayChipState state) {
  switch (state) {
    case NopayChipState::ok:
    case NopayChipState::applied:
      return Icon(Icons::checkCircle, {.size = 20, .color = nopay_palette::green});
    case NopayChipState::failed:
      return Icon(app_icons::cancel, {.size = 20, .color = nopay_palette::red});
    case NopayChipState::unverified:
      return Icon(app_icons::question, {.size = 20, .color = nopay_palette::greyBlue});
    case NopayChipState::pending:
      break;
  }
  return SizedBox(16, 16, Spinner({.color = nopay_palette::greyBlue, .thickness = 2, .size = 16}));
}

// Lists the view's chips in their order, then adds the speed and address rows, which are present
// even when there are no chips.
Widget c3ChecksList(const NopayHomeView& view) {
  const NopayBcView* bc = view.bc.get();
  Widgets rows;
  for (const NopayChip& chip : view.chips) {
    C3Row r{.key = Key("nopay-c3-check-" + std::string(nopayCheckEventName(chip.category))),
            .icon = c3CategoryIcon(chip.category),
            .name = npCheckName(chip.category, view.directCountryName),
            .mark = c3ChipMark(chip.state)};
    // The note takes the place of a timing, so this check shows no seconds even when it passed and
    // a time is on record.
    if (chip.category == NopayCheckCategory::localDirect) {
      r.sub = npBcTr("c3_direct_note");
      r.twoLine = true;
    } else if (chip.state == NopayChipState::ok && bc) {
      // A time is shown for ok alone, not for applied, and a category with no entry in the map
      // keeps its bare name.
      const auto ms = bc->checkMs.find(chip.category);
      if (ms != bc->checkMs.end()) r.sub = npBcTr("sec", {{"s", nopaySecondsText(ms->second)}});
    }
    rows.push_back(c3CheckRow(std::move(r)));
  }
  // False without a bc part as well as without a reading, so the reads through bc below happen
  // only when both exist. A reading of 0 still counts as measured.
  const bool measured = bc && bc->speedMbps;
  rows.push_back(c3CheckRow(
      {.key = Key("nopay-c3-speed"),
       .icon = app_icons::speed,
       .name = npTr("check_speed"),
       .mark =
           Text(measured ? npBcTr("c3_mbps", {{"n", std::to_string(*bc->speedMbps)}})
                         : npBcTr("c3_speed_measuring"),
                {.style = {.size = 13,
                           .weight = FontWeight::semiBold,
                           .color = measured ? nopay_palette::green : nopay_palette::greyBlue}})}));
  Widgets address;
  address.push_back(npFlag(view.exitPlace.country, 16));
  address.push_back(
      Flexible(c3OneLine(view.exitPlace.countryName, {.size = 14, .color = Colors::white})));
  rows.push_back(c3CheckRow({.key = Key("nopay-c3-address"),
                             .icon = Icons::locationOn,
                             .name = npBcTr("c3_address"),
                             .extra = std::move(address)}));
  return Column(std::move(rows), {.key = Key("nopay-c3-checks"),
                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .spacing = 8});
}

Widget c3CustomButton(std::function<void()> onTap) {
  const std::string label = npBcTr("c3_custom");
  return LabelledTap(
      Key("nopay-c3-custom"), label, onTap,
      Container({.height = 48,
                 .padding = EdgeInsets::symmetric(14, 0),
                 .decoration = BoxDecoration{.color = kC3Track,
                                             .border = {1, nopay_palette::border},
                                             .radius = BorderRadius::circular(14)},
                 .alignment = Alignment::center(),
                 .child = Row({Icon(app_icons::travelExplore,
                                    {.size = 20, .color = nopay_palette::paleBlue}),
                               Flexible(c3OneLine(label, {.size = 14.5,
                                                          .weight = FontWeight::semiBold,
                                                          .color = Colors::white}))},
                              {.mainAxisAlignment = MainAxisAlignment::center,
                               .mainAxisSize = MainAxisSize::min,
                               .spacing = 8})}));
}

}  // namespace

// ---- pure parts ----

double NopayCLadderLook::progress() const {
  // An unknown length, or one below a second, gives an empty bar and keeps the division below away
  // from zero.
  if (!allowedSeconds || *allowedSeconds < 1) return 0;
  const double t = static_cast<double>(*allowedSeconds);
  // The share of the stage already used: 600 allowed with 150 left gives 0.75. If more is left
  // than allowed, say 700 of 600, the quotient is negative and the clamp holds it at 0.
  return std::clamp((t - static_cast<double>(remaining)) / t, 0.0, 1.0);
}
// One progress value serves both stages. At 0.75 in step 1 the fills are 0.75 and 0; at the same
// point of step 2 they are 1 and 0.75.
double NopayCLadderLook::fill1() const { return step > 1 ? 1.0 : progress(); }
double NopayCLadderLook::fill2() const { return step > 1 ? progress() : 0.0; }

// Reduces the view to what the bar needs. Without a bc part the first stage's minutes come from
// the view itself, and the step, second stage and allowed time keep the look's defaults.
NopayCLadderLook nopayCLadderLook(const NopayHomeView& view) {
  NopayCLadderLook look;
  look.remaining = view.remainingSeconds.value_or(0);
  look.minutes1 = view.minutes;
  if (const NopayBcView* bc = view.bc.get()) {
    look.step = bc->step;
    look.minutes1 = bc->minutes;
    look.minutes2 = bc->stage2Minutes;
    look.allowedSeconds = bc->stageSeconds;
  }
  return look;
}

// Splits the width into two stages proportional to their minutes and a fixed last share. For width
// 332 and 10 and 30 minutes: the gaps leave 320, the last segment takes 15 percent or 48, and the
// remaining 272 splits into 68 and 204.
NopayCLadderWidths nopayCLadderWidths(double width, int64_t minutes1, int64_t minutes2) {
  NopayCLadderWidths w;
  // A width smaller than the two gaps gives no room at all instead of negative segments.
  const double room = std::max(0.0, width - 2 * kC3Gap);
  w.w3 = 0.15 * room;
  const double shared = room - w.w3;
  const double sum = static_cast<double>(minutes1 + minutes2);
  // Both lengths unknown: the two stages share the room equally.
  w.w1 = sum > 0 ? static_cast<double>(minutes1) * shared / sum : shared / 2;
  // Taken as the remainder, so the two stages use up the shared room in the equal split too.
  w.w2 = shared - w.w1;
  return w;
}

// True when the first stage of a signed-out user's running trial is about to end. The limit itself
// counts as soon, a missing bc part counts as step 1, and a missing remaining time counts as 0,
// hence as soon.
bool nopayCSoon(const NopayHomeView& view) {
  const int step = view.bc ? view.bc->step : 1;
  return step <= 1 && !view.signedIn && view.stage == NopayHomeStage::running &&
         view.remainingSeconds.value_or(0) <= kNopaySoonSeconds;
}

void NopayCLadderPainter::paint(Canvas& canvas, Size size) {
  const NopayCLadderWidths w = nopayCLadderWidths(size.width, look_.minutes1, look_.minutes2);
  const double h = size.height;
  const BorderRadius round = BorderRadius::circular(h / 2);
  struct Segment {
    double x, width, fill;
    bool outlined;
  };
  // The second segment starts after one gap and the third after two. The second is outlined until
  // step 2 begins; the third is never filled and keeps its outline.
  const Segment segments[] = {{0, w.w1, look_.fill1(), false},
                              {w.w1 + kC3Gap, w.w2, look_.fill2(), look_.step < 2},
                              {w.w1 + w.w2 + 2 * kC3Gap, w.w3, 0.0, true}};
  for (const Segment& s : segments) {
    // Without this a width of 1 or less would still reach the outline, whose box is one unit
    // narrower than the segment; a width of 0 would make it negative.
    if (s.width <= 0) continue;
    const Rect box{s.x, 0, s.width, h};
    Paint track;
    track.color = kC3Track;
    canvas.drawPath(Path().addRoundedRect(box, round), track);
    // Fill wins over outline. A first stage with no progress yet gets neither and shows as bare
    // track.
    if (s.fill > 0) {
      Paint fill;
      fill.gradient = Gradient::linear(Alignment::centerLeft(), Alignment::centerRight(),
                                       {{0, nopay_palette::blue}, {1, nopay_palette::green}});
      canvas.drawPath(Path().addRoundedRect({s.x, 0, s.width * s.fill, h}, round), fill);
    } else if (s.outlined) {
      Paint outline;
      outline.stroke = true;
      outline.strokeWidth = 1;
      outline.color = kC3Outline;
      // A stroke is centred on its path, so moving the path in by half the stroke width keeps the
      // line inside the segment's box.
      canvas.drawPath(Path().addRoundedRect({s.x + 0.5, 0.5, s.width - 1, h - 1}, round), outline);
    }
  }
}

// A rebuild with an equal look needs no new drawing. This rests on the look's equality, so a field
// that affects the painting must take part in it.
bool NopayCLadderPainter::shouldRepaint(const CustomPainter& old) const {
  const auto* o = dynamic_cast<const NopayCLadderPainter*>(&old);
  return !o || !(o->look_ == look_);
}

// ---- the page ----

Widget MakeNopayCChecksPage(NopayEngine& engine, std::function<void()> onKeep,
                            std::function<void()> onSignIn) {
  return std::make_shared<NopayCChecksPage>(engine, std::move(onKeep), std::move(onSignIn));
}

namespace {

// Declared ahead because the host names its state type as a template argument.
class NopayCChecksPageHostState;

// Holds the flow's actions above the page; its context lives exactly as long as the page's.
class NopayCChecksPageHost : public StatefulOf<NopayCChecksPageHost, NopayCChecksPageHostState> {
 public:
  NopayCChecksPageHost(NopayEngine& e, std::function<void(NopayFlowContext)> keep,
                       std::function<void(NopayFlowContext)> signIn)
      : engine(&e), onKeep(std::move(keep)), onSignIn(std::move(signIn)) {}
  // Not owned; the engine must outlive the host, whose state passes it on at each build.
  NopayEngine* engine;
  std::function<void(NopayFlowContext)> onKeep;
  std::function<void(NopayFlowContext)> onSignIn;
  std::string typeName() const override { return "NopayCChecksPageHost"; }
};

class NopayCChecksPageHostState : public State<NopayCChecksPageHost> {
 public:
  Widget build(BuildContext&) override {
    auto run = [this, alive = alive()](bool keep) {
      // The token is tested before anything else, because the state behind this may be gone when a
      // kept callback runs.
      if (!alive || !mounted()) return;
      // Picked at the press and not at build time, so the press uses the action the widget holds
      // at that moment.
      const auto& action = keep ? widget().onKeep : widget().onSignIn;
      if (action) action(NopayFlowContext::of(*this));
    };
    return MakeNopayCChecksPage(
        *widget().engine, [run] { run(true); }, [run] { run(false); });
  }
};

}  // namespace

Widget MakeNopayCChecksPageFor(NopayEngine& engine, std::function<void(NopayFlowContext)> onKeep,
                               std::function<void(NopayFlowContext)> onSignIn) {
  return std::make_shared<NopayCChecksPageHost>(engine, std::move(onKeep), std::move(onSignIn));
}

// Registers the page for its route. Arguments without an engine fall back to the shared one.
void installNopayTestDrivePages(PageRegistry& pages) {
  pages.add<NopayTestDriveArgs>(kNopayTestDrivePageRoute, [](const NopayTestDriveArgs& a) {
    // The action is copied out of the arguments, which are only a reference here, while the button
    // may be pressed long after this builder returns. An unset action does nothing.
    auto keep = [run = a.keep](NopayFlowContext page) {
      if (run) spawn(run(std::move(page)), "nopay drive keep");
    };
    auto signIn = [run = a.signIn](NopayFlowContext page) {
      if (run) spawn(run(std::move(page)), "nopay drive sign-in");
    };
    return MakeNopayCChecksPageFor(a.engine ? *a.engine : Nopay::engine(), std::move(keep),
                                   std::move(signIn));
  });
}

// Made at first use and then kept, so all events of this page go to the sink the engine had at
// that time.
NopayBcEvents& NopayCChecksPageState::log() {
  if (!log_) log_.emplace(engine().sink());
  return *log_;
}

// Notes the step before logging, so a page opened in step 2 logs C6 once here and the first build
// does not log it again. Otherwise C3 is logged.
void NopayCChecksPageState::initState() {
  const NopayBcView* bc = engine().view().bc.get();
  if (bc) _loggedStep = bc->step;
  log().screen(_loggedStep == 2 ? "C6" : "C3");
  listening_ = rebuildOnChange(engine(), *this);
}

// The listener refers to this state, so it is released when the state is disposed and no later
// change of the engine can rebuild it.
void NopayCChecksPageState::dispose() { listening_.reset(); }

// Runs on each build, so both screens are guarded against repeats. A page open from the first
// stage into the second can log C3, C4 and C6, each once; the soon mark is not cleared, even if
// the remaining time grows again.
void NopayCChecksPageState::screens(const NopayHomeView& view, bool soon) {
  if (soon && !_soonLogged) {
    _soonLogged = true;
    log().screen("C4");
  }
  if (view.bc && view.bc->step == 2 && _loggedStep != 2) {
    _loggedStep = 2;
    log().screen("C6");
  }
}

Widget NopayCChecksPageState::build(BuildContext& context) {
  const NopayHomeView& view = engine().view();
  const bool soon = nopayCSoon(view);
  // Logging happens during the build because the engine's changes reach this state only as
  // rebuilds.
  screens(view, soon);
  const int step = view.bc ? view.bc->step : 1;
  const int64_t stage2Minutes = view.bc ? view.bc->stage2Minutes : kNopayStage2MinutesFallback;
  const auto signIn = [this] {
    if (widget().onSignIn) widget().onSignIn();
  };

  Widgets scrolled;
  if (soon) scrolled.push_back(c3SoonStrip(stage2Minutes, signIn));
  scrolled.push_back(c3ConnectionCard(view, soon));
  scrolled.push_back(c3Ladder(view));
  scrolled.push_back(
      Padding(EdgeInsets::only(0, 6, 0, 0),
              Text(npBcTr("c3_opens"),
                   {.style = {.size = 16, .weight = FontWeight::bold, .color = Colors::white}})));
  scrolled.push_back(c3ChecksList(view));
  // The raw context is used only after the token and mounted tests in the callback below, as the
  // press comes later than this build.
  BuildContext* at = &context;
  scrolled.push_back(c3CustomButton([this, at, alive = alive()] {
    if (!alive || !mounted()) return;
    Task<void> showing = showNopayCustomCheck(*at, engine());
    spawn(showing, "nopay custom check");
  }));

  Widgets bottom{NopayBigButton({.key = Key("nopay-c3-keep"),
                                 .text = upperCase(npTr("cta_keep"), Translations::language()),
                                 .action = [this] {
                                   if (widget().onKeep) widget().onKeep();
                                 }})};
  // Asks for less than the soon strip does: neither the stage nor the remaining time matters. Near
  // the end of the first stage both can therefore be on the page, and both run the same sign-in
  // action.
  if (step <= 1 && !view.signedIn)
    bottom.push_back(c3Link(
        Key("nopay-c3-more"), npBcTr("c3_more", {{"m", std::to_string(stage2Minutes)}}),
        {.size = 14, .weight = FontWeight::semiBold, .color = nopay_palette::paleBlue}, signIn));

  // Only the middle part scrolls. The keep button and the link lie outside the scroll view, so
  // they stay in sight however long the list of checks is.
  return PrimaryBackground(
      Column(
          {npBcAppBar(Icons::arrowBack,
                      [this] {
                        if (mounted()) MyNavigator::pop(this->context());
                      },
                      npBcTr("c3_header"),
                      {.leadingKey = "nopay-c3-back", .leadingTooltip = tr("back")}),
           Expanded(ScrollView({.padding = EdgeInsets::only(20, 8, 20, 16),
                                .child = Column(std::move(scrolled),
                                                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 12})})),
           Padding(EdgeInsets::only(20, 4, 20, 16),
                   Column(std::move(bottom), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = 6}))}),
      BgType::simple, Key("nopay-c3"));
}

}  // namespace quelvo

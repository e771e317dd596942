/*
 * Turns the engine's current view into a scheme row, a list of steps and a stop link, built anew
 * each time. The state subscribes to the engine in initState, so a change there leads to build,
 * which reads view().pick again; plain helper functions work out what to draw from that view
 * alone. Two flags in the state outlive a build: one keeps a screen report from repeating, the
 * other keeps a second stop question from opening. Minimising just pops the page, while a
 * confirmed stop also cancels the pick through the engine's live side. The route is registered at
 * the end, with a shared engine as the fallback.
 */
#include "features/nopay/screens/nopay_picking_page.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "features/nopay/flow_bc/nopay_check_chip.h"
#include "features/nopay/flow_bc/nopay_kit_flag.h"
#include "features/nopay/flow_bc/nopay_live_side.h"
#include "features/nopay/home/nopay_dialogs.h"
#include "features/nopay/nopay_palette.h"
#include "features/nopay/screens/nopay_flow.h"
#include "features/nopay/screens/nopay_picking_parts.h"
#include "features/nopay/ui/nopay_tr.h"
#include "utils/app_routes.h"
#include "utils/my_navigator.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/canvas.h"
#include "widgets/controls.h"
#include "widgets/custom_paint.h"
#include "widgets/icon_mark.h"
#include "widgets/labelled_tap.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/rebuild_on_change.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/texts/texts.h"

namespace quelvo {

namespace {

// How far a step has come; it decides the mark, the title colour and the colour of the connector
// below the mark.
enum class NopayStepState { done, active, waiting };

// One row of the step list, filled by nopaySteps and drawn by nopayStep. Optional parts take no
// room: without a subtitle no text is added, and an empty below is skipped. The state starts as
// waiting, so nopaySteps only has to set it when there is a reason to move on.
struct NopayStepData {
  NopayStepState state = NopayStepState::waiting;
  std::string title;
  std::optional<std::string> subtitle;
  Color subtitleColor = nopay_palette::muted;
  Widget below;
};

// The line between two scheme nodes: the first fades from blue to green, the others are plain.
class NopaySchemeLine : public CustomPainter {
 public:
  explicit NopaySchemeLine(bool gradient) : gradient_(gradient) {}
  void paint(Canvas& canvas, Size size) override {
    Paint p;
    p.stroke = true;
    p.strokeWidth = 2;
    p.cap = StrokeCap::round;
    if (gradient_) {
      p.gradient = Gradient::linear(Alignment::centerLeft(), Alignment::centerRight(),
                                    {{0, nopay_palette::blue}, {1, nopay_palette::green}});
    } else {
      p.color = nopay_palette::border;
    }
    const double y = size.height / 2;
    // A stroke 2 wide with round caps reaches 1 past each end point, so the inset of 1 keeps the
    // caps inside the box.
    canvas.drawLine({1, y}, {size.width - 1, y}, p);
  }
  // Besides the size, the gradient flag is all that paint depends on, so equal flags need no
  // repaint. A painter of another type fails the cast and does repaint.
  bool shouldRepaint(const CustomPainter& old) const override {
    const auto* o = dynamic_cast<const NopaySchemeLine*>(&old);
    return !o || o->gradient_ != gradient_;
  }

 private:
  bool gradient_;
};

// A round icon with its caption. The fixed box of 64 leaves 20 for the caption after the circle of
// 40 and the gap of 4, so a long translation is cut with an ellipsis instead of pushing its
// neighbours. A marked node gets the thicker green ring.
Widget nopaySchemeNode(const std::string& label, Widget inner, bool marked) {
  Widget circle = IconMark(
      40,
      BoxDecoration{
          .color = nopay_pick::kNode,
          .border = {marked ? 2.0 : 1.0, marked ? nopay_palette::green : nopay_palette::border},
          .circle = true},
      std::move(inner));
  return SizedBox(64, 64,
                  Column({circle, Text(label, {.style = {.size = 11, .color = nopay_palette::muted},
                                               .maxLines = 1,
                                               .overflow = TextOverflow::ellipsis,
                                               .align = TextAlign::center})},
                         {.mainAxisSize = MainAxisSize::min, .spacing = 4}));
}

// The node circles are 40 high and start at the top of the row, so their middle lies at 20. The
// padding of 18 plus half the painter's height of 4 gives the same 20; changing one of these sizes
// alone takes the line off centre.
Widget nopaySchemeLine(bool gradient) {
  return Expanded(Padding(
      EdgeInsets::only(0, 18, 0, 0),
      CustomPaint({.painter = std::make_shared<NopaySchemeLine>(gradient), .size = {0, 4}})));
}

// Draws you, VPN, internet for a single route and you, entry, exit, internet for a pair. One node
// is marked and one line has the gradient in either form: with a pair it is the entry and the line
// to it, otherwise the VPN node and its line.
Widget nopayScheme(const NopayHomeView& view) {
  const NopayPickView& pick = view.pick;
  const std::string home = pick.homeCountry;
  Widgets row{nopaySchemeNode(npTr("pick_you"), npFlag(home, 26), false)};
  if (pick.pair) {
    // Until an entry place is known the home country's flag stands in for it.
    const std::string entry = pick.entryPlace ? pick.entryPlace->country : home;
    row.push_back(nopaySchemeLine(true));
    row.push_back(nopaySchemeNode(npTr("pick_entry"), npFlag(entry, 26), true));
  }
  // The shield fills the exit's place until a single place has been chosen, so the row keeps its
  // shape when the flag arrives.
  Widget exit = pick.singlePlace
                    ? npFlag(pick.singlePlace->country, 26)
                    : Icon(app_icons::shield, {.size = 22, .color = nopay_palette::blue});
  row.push_back(nopaySchemeLine(!pick.pair));
  row.push_back(
      nopaySchemeNode(npTr(pick.pair ? "pick_exit" : "pick_vpn"), std::move(exit), !pick.pair));
  row.push_back(nopaySchemeLine(false));
  row.push_back(nopaySchemeNode(npTr("pick_internet"),
                                Icon(Icons::public_, {.size = 22, .color = nopay_palette::muted}),
                                false));
  return Semantics(
      {.key = Key("nopay-pick-scheme"),
       .label = npTr("pick_header"),
       .child = Row(std::move(row), {.crossAxisAlignment = CrossAxisAlignment::start})});
}

Widget nopayStepMark(NopayStepState state) {
  switch (state) {
    case NopayStepState::done:
      return IconMark(22, BoxDecoration{.color = nopay_palette::green, .circle = true},
                      Icon(Icons::check, {.size = 15, .color = Colors::white}));
    case NopayStepState::active:
      return SizedBox(
          22, 22, Center(Spinner({.color = nopay_palette::blue, .thickness = 2.2, .size = 18})));
    // Waiting leaves the switch and gets the empty ring below, which also gives the function a
    // return on every path.
    case NopayStepState::waiting:
      break;
  }
  return Container(
      {.width = 22,
       .height = 22,
       .decoration = BoxDecoration{.border = {1.5, nopay_pick::kDim}, .circle = true}});
}

// Lays out the mark and connector on the left and the texts on the right. The last step has no
// connector, and a connector turns green only when its own step is done. The key follows the
// position, not the meaning: the checks step is nopay-pick-step-3 for a single route and
// nopay-pick-step-4 for a pair.
Widget nopayStep(const NopayStepData& step, bool last, int index) {
  const bool waiting = step.state == NopayStepState::waiting;
  Widgets lead{nopayStepMark(step.state)};
  if (!last)
    lead.push_back(
        Container({.width = 2,
                   .height = 18,
                   .color = step.state == NopayStepState::done ? nopay_palette::green
                                                               : nopay_palette::border}));
  Widgets texts{Text(step.title, {.style = {.size = 15,
                                            .weight = FontWeight::semiBold,
                                            .color = waiting ? nopay_pick::kDim : Colors::white}})};
  if (step.subtitle)
    texts.push_back(Text(*step.subtitle, {.style = {.size = 13, .color = step.subtitleColor},
                                          .maxLines = 2,
                                          .overflow = TextOverflow::ellipsis}));
  if (step.below) texts.push_back(step.below);
  return Row({Column(std::move(lead), {.mainAxisSize = MainAxisSize::min, .spacing = 4}),
              Expanded(Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 4}))},
             {.key = Key("nopay-pick-step-" + std::to_string(index)),
              .crossAxisAlignment = CrossAxisAlignment::start,
              .spacing = 12});
}

// Derives the steps from the view alone: search, choose, then connect or the entry and exit of a
// pair, then checks. For example, with the probes done, no pair, a known place and no connection
// yet, search and choose are done, connect is active with the checking subtitle, and checks waits.
std::vector<NopayStepData> nopaySteps(const NopayHomeView& view, std::function<void()> showAll) {
  const NopayPickView& pick = view.pick;
  // An unset answer counts as not connected, so the later steps stay back until a definite true.
  const bool connected = pick.connected.value_or(false);
  const bool known = pick.singlePlace.has_value();
  std::vector<NopayStepData> steps;

  NopayStepData search{.state = pick.probesDone ? NopayStepState::done : NopayStepState::active,
                       .title = npTr("pick_step_search")};
  // This is an empty widget when there are no single probes, and nopayStep then adds nothing under
  // the title.
  search.below = nopayProbeList(pick, std::move(showAll));
  steps.push_back(std::move(search));

  NopayStepData choose{.title = npTr("pick_step_choose")};
  // Before the probes are done this step keeps its default of waiting, even if a place is already
  // set. Afterwards it stays active until there is a pair or a place to name.
  if (pick.probesDone) {
    choose.state = pick.pair || known ? NopayStepState::done : NopayStepState::active;
    if (pick.pair) {
      choose.subtitle = npTr("pick_choose_pair");
    } else if (known) {
      choose.subtitle = npTr("pick_choose_single", {{"place", pick.singlePlace->label()}});
    }
  }
  steps.push_back(std::move(choose));

  if (pick.pair) {
    // The entry counts as done once it has a positive time. Until then the subtitle shows the bare
    // place name, or nothing if the place is not known either.
    NopayStepData entry{.state = pick.entryMs > 0 ? NopayStepState::done : NopayStepState::active,
                        .title = npTr(view.entryHome ? "pick_step_entry" : "pick_step_entry_near"),
                        .subtitleColor = nopay_palette::green};
    if (pick.entryPlace) {
      entry.subtitle = pick.entryMs > 0 ? npTr("place_ms", {{"place", pick.entryPlace->label()},
                                                            {"ms", std::to_string(pick.entryMs)}})
                                        : pick.entryPlace->label();
    }
    steps.push_back(std::move(entry));
    NopayStepData exit{.title = npTr("pick_step_exit")};
    // Connected is tested first, so the exit shows as done even when no place is set; without a
    // connection, a known place makes it active.
    exit.state = connected ? NopayStepState::done
                           : (known ? NopayStepState::active : NopayStepState::waiting);
    if (known) exit.subtitle = pick.singlePlace->countryName + " \u00b7 " + npTr("pick_checking");
    steps.push_back(std::move(exit));
  } else {
    NopayStepData connect{
        .title = known ? npTr("pick_step_connect", {{"place", pick.singlePlace->label()}})
                       : npTr("pick_step_connect_any")};
    connect.state = connected ? NopayStepState::done
                              : (known ? NopayStepState::active : NopayStepState::waiting);
    if (known && !connected) connect.subtitle = npTr("pick_checking");
    steps.push_back(std::move(connect));
  }

  // This step goes from waiting to active and is not marked done here; the progress shows in the
  // chips, which are drawn as waiting until the tunnel is connected.
  NopayStepData checks{.state = connected ? NopayStepState::active : NopayStepState::waiting,
                       .title = npTr("pick_step_checks")};
  if (!view.chips.empty()) {
    Widgets chips;
    for (const auto& chip : view.chips)
      chips.push_back(
          NopayCheckChip({.chip = chip, .country = view.directCountryName, .waiting = !connected}));
    checks.below = Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6});
  }
  steps.push_back(std::move(checks));
  return steps;
}

// The same text serves as the visible link and as the label of the tap area, so the two cannot
// drift apart.
Widget nopayStopLink(std::function<void()> onStop) {
  const std::string label = npTr("pick_stop");
  return Center(LabelledTap(Key("nopay-pick-stop"), label, onStop,
                            Padding(EdgeInsets::symmetric(12, 10),
                                    Text(label, {.style = {.size = 14,
                                                           .weight = FontWeight::semiBold,
                                                           .color = nopay_palette::muted}}))));
}

}  // namespace

Widget MakeNopayPickingPage(NopayEngine& engine) {
  return std::make_shared<NopayPickingPage>(engine);
}

// The first screen report belongs here because initState runs once per state, while build runs
// again on every engine change.
void NopayPickingPageState::initState() {
  engine().ui().screen(NpScreen::a3);
  sub_ = rebuildOnChange(engine(), *this);
}

// Ends the engine subscription, so that a later change does not ask a disposed state to rebuild.
void NopayPickingPageState::dispose() { sub_.reset(); }

// Leaves the page without touching the search, which is cancelled only in _stop.
void NopayPickingPageState::_minimise() {
  engine().ui().tap(NpTarget::collapse);
  MyNavigator::pop(context());
}

// Asks first and cancels only on a yes. The flag drops further taps while the question is open and
// is cleared again after a no, so the link keeps working.
Task<void> NopayPickingPageState::_stop() {
  if (_stopping) co_return;
  _stopping = true;
  // Taken before the wait, since the state may be gone when the answer comes. After that point no
  // member may be touched until alive has been checked, which is why the early return leaves
  // _stopping as it is.
  const Alive alive = this->alive();
  NopayEngine& e = engine();
  Task<bool> asking = NopayDialogs::stopPick(context(), e.ui());
  const bool stop = co_await asking;
  if (!alive) co_return;
  if (stop) {
    e.ui().tap(NpTarget::stop);
    // The live side can be absent, in which case there is nothing to cancel and the page still
    // closes. The mounted check comes after the cancel because that call may itself have changed
    // what is on screen.
    if (auto live = nopayLiveSide(e)) live->cancelPick();
    if (mounted()) MyNavigator::pop(context());
  }
  _stopping = false;
}

Widget NopayPickingPageState::build(BuildContext& context) {
  const NopayHomeView& view = engine().view();
  const NopayPickView& pick = view.pick;
  // A pair can turn up while the page is open, so its screen is reported from build. The flag is
  // set once and not cleared, which limits the report to one per page state however many rebuilds
  // follow.
  if (pick.pair && !_pairSent) {
    _pairSent = true;
    engine().ui().screen(NpScreen::a3b);
  }
  BuildContext* at = &context;
  // The lambda copies pick, so the sheet shows the probes as they were at this build and does not
  // follow later changes. Capturing the view by reference would tie the tap to data the engine may
  // have replaced by then.
  auto showAll = [at, pick, alive = alive()] {
    if (!alive) return;
    Task<void> showing = showNopayAllProbes(*at, pick);
    spawn(showing, "nopay probes sheet");
  };

  Widgets children{nopayScheme(view), SizedBox(0, 8)};
  std::string title = npTr("pick_title");
  if (pick.pair) title = npTr(view.entryHome ? "pick_pair_title" : "pick_pair_title_near");
  children.push_back(
      Text(title, {.key = Key("nopay-pick-title"),
                   .style = {.size = 22, .weight = FontWeight::bold, .color = Colors::white}}));
  if (!pick.homeCountryName.empty())
    children.push_back(Row(
        {npFlag(pick.homeCountry, 18),
         Expanded(Text(pick.homeCountryName, {.style = {.size = 14, .color = nopay_palette::muted},
                                              .maxLines = 1,
                                              .overflow = TextOverflow::ellipsis}))},
        {.key = Key("nopay-pick-where"), .spacing = 8}));
  children.push_back(SizedBox(0, 6));
  const auto steps = nopaySteps(view, showAll);
  for (size_t i = 0; i < steps.size(); ++i)
    children.push_back(nopayStep(steps[i], i + 1 == steps.size(), static_cast<int>(i)));
  children.push_back(
      Text(npTr("pick_not_counting"),
           {.style = {.size = 12.5, .color = nopay_palette::muted}, .align = TextAlign::center}));
  children.push_back(nopayStopLink([this] { spawn(_stop(), "nopay stop pick"); }));
  // The footnote needs a pair, loaded prices and a footnote within them; if one is missing the
  // page ends with the stop link.
  if (pick.pair && view.prices) {
    if (const auto footnote = view.prices->pairFootnote())
      children.push_back(Text(npPrice(*footnote), {.key = Key("nopay-pick-footnote"),
                                                   .style = {.size = 12, .color = nopay_pick::kDim},
                                                   .align = TextAlign::center}));
  }

  // The app bar stays outside the scroll view, and Expanded gives the content the remaining height
  // to scroll in. The implied back button is turned off so that the arrow runs _minimise, which
  // also reports the tap.
  return PrimaryBackground(Column(
      {QuelvoAppBar({.title = AppBarTitleText(npTr("pick_header")),
                     .leading = PrimaryIconButton({.key = Key("nopay-pick-minimize"),
                                                   .icon = app_icons::keyboardArrowDown,
                                                   .onPressed = [this] { _minimise(); },
                                                   .tooltip = npTr("pick_minimize")}),
                     .automaticallyImplyLeading = false}),
       Expanded(ScrollView(
           {.padding = EdgeInsets::only(20, 8, 20, 24),
            .child = Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 12})}))}));
}

// Arguments without an engine fall back to the shared one, so the route can be opened without
// naming it.
void installNopayPickingPages(PageRegistry& pages) {
  pages.add<NopayPickingArgs>(kNopayPickingRoute, [](const NopayPickingArgs& a) {
    return MakeNopayPickingPage(a.engine ? *a.engine : Nopay::engine());
  });
}

}  // namespace quelvo

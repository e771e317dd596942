/*
 * Draws the progress side of the fixer: the header badge, the progress bar, the detailed card of
 * steps and its compact summary. Nothing here keeps progress of its own; each widget is rebuilt
 * from the phase, state and facts passed in, and keys tied to states or glyphs let the switchers
 * animate real changes. The card merges local checks with server steps into one list of rows,
 * where each row's connector depends on its own state and a following one. The card and the
 * summary take their server steps from the same key list and share one glyph widget.
 */
#include "features/autofix/autofix_progress_views.h"

#include <algorithm>

#include "features/autofix/autofix_texts.h"
#include "localization/translations.h"
#include "widgets/animated_switcher.h"
#include "widgets/animation.h"
#include "widgets/app_icons.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/icon_mark.h"
#include "widgets/text.h"

namespace quelvo {

namespace {

constexpr Color kAutofixProgressTrack = Color::argb(0xFF1B2740);
constexpr Color kAutofixStepsEdge = Color::argb(0xFF22304D);
constexpr Color kAutofixPendingRing = Color::argb(0xFF4A5B7E);

// Fades and grows the child together: at v = 0.5 it is half opaque and drawn at 0.6 + 0.4 × 0.5 =
// 0.8 of its size, and it reaches full size only at v = 1.
Widget autofixScaleSwitch(Widget child, Duration duration) {
  return AnimatedSwitcher({.duration = duration,
                           .transitionBuilder =
                               [](Widget c, double v) {
                                 return Opacity(v, Transform({.scale = 0.6 + 0.4 * v, .child = c}));
                               },
                           .child = std::move(child)});
}

// The icon takes 70% of the disc, so a 20-pixel disc holds a 14-pixel icon. The key goes on the
// disc itself, because that is the child the switcher compares.
Widget autofixGlyphDisc(IconData icon, Color color, double size, Key key) {
  return IconMark(size, BoxDecoration{.color = color.withOpacity(0.18), .circle = true},
                  Icon(icon, {.size = size * 0.7, .color = color}), std::move(key));
}

Widget autofixStepGlyphFor(AutofixStepState state, double size) {
  // The key is the state's name, so a rebuild in the same state keeps the glyph and a change of
  // state gives the switcher a new child to animate in.
  Key key(autofixStepStateName(state));
  switch (state) {
    case AutofixStepState::pending:
      // The outer box takes the full size while the ring inside is smaller: at 26 the ring is
      // about 16 pixels wide. Each state fills the same box, so changing glyphs doesn't shift the
      // row.
      return SizedBox(
          {.key = std::move(key),
           .width = size,
           .height = size,
           .child = Center(Container({.width = size * 0.62,
                                      .height = size * 0.62,
                                      .decoration = BoxDecoration{
                                          .border = {2, kAutofixPendingRing}, .circle = true}}))});
    case AutofixStepState::running:
      return SizedBox(
          {.key = std::move(key),
           .width = size,
           .height = size,
           .child = Center(
               IconMark(size * 0.86,
                        BoxDecoration{.color = kAutofixAccent.withOpacity(0.13),
                                      .border = {1.5, kAutofixAccent.withOpacity(0.40)},
                                      .circle = true},
                        Spinner({.color = kAutofixAccent, .thickness = 2, .size = size * 0.55})))});
    case AutofixStepState::ok:
      return autofixGlyphDisc(Icons::check, kAutofixSuccess, size, std::move(key));
    case AutofixStepState::warn:
      return autofixGlyphDisc(app_icons::priorityHigh, kAutofixWarning, size, std::move(key));
    case AutofixStepState::fail:
      return autofixGlyphDisc(Icons::close, kAutofixFailure, size, std::move(key));
    case AutofixStepState::skipped:
      break;
  }
  // Reached by skipped, and also by a value outside the listed states, so the function returns a
  // widget in either case.
  return SizedBox(
      {.key = std::move(key),
       .width = size,
       .height = size,
       .child = Center(Icon(app_icons::removeCircle, {.size = size, .color = kAutofixDim}))});
}

Widget autofixChip(const AutofixChipInfo& chip) {
  const Color tint = chip.ok ? kAutofixSuccess : kAutofixFailure;
  return Container(
      {.padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = tint.withOpacity(0.14), .stadium = true},
       .child = Row({Icon(chip.ok ? Icons::check : Icons::close, {.size = 12, .color = tint}),
                     Text(chip.label, {.style = _t(12, {.color = tint}), .maxLines = 1})},
                    {.mainAxisSize = MainAxisSize::min, .spacing = 4})});
}

// Warnings, failures and skipped steps count as finished too; the test is whether the step is
// over, not whether it went well.
bool autofixFinishedState(AutofixStepState s) {
  return s != AutofixStepState::pending && s != AutofixStepState::running;
}

struct AutofixStepRowArgs {
  std::string title;
  AutofixStepState state = AutofixStepState::pending;
  // Borrowed, not owned: it points into the state being drawn and is read only while the row is
  // built. Null for local checks and for server steps not yet reported, which then get no chips.
  const AutofixStep* step = nullptr;
  bool isLast = false;
  std::optional<AutofixStepState> nextState;
  std::string label;
  Key key;
};

Widget autofixStepRow(const AutofixStepRowArgs& a) {
  // The connector runs from under the glyph to the row's bottom, behind the row.
  Widget connector;
  if (!a.isLast) {
    // The line lights up once this step is over and the next has left pending. With ok followed by
    // running it is lit; with ok followed by pending it stays dim, as it does when no next state
    // is given.
    const bool lit =
        autofixFinishedState(a.state) && a.nextState && *a.nextState != AutofixStepState::pending;
    connector =
        Positioned({.left = 12,
                    .top = 28,
                    .bottom = 2,
                    .width = 2,
                    .child = AnimatedContainer({.duration = Duration(400),
                                                .color = lit ? kAutofixSuccess.withOpacity(0.55)
                                                             : kAutofixDim.withOpacity(0.33)})});
  }
  const bool pending = a.state == AutofixStepState::pending;
  // The title moves from muted to white as the step leaves pending. The colour blends along the
  // way, but the weight flips once past 0.5.
  Widget title = TweenBuilder(
      {.end = pending ? 0.0 : 1.0,
       .duration = Duration(260),
       .builder = [text = a.title](BuildContext&, double v) {
         return Text(
             text, {.style = _t(15, {.color = Color::lerp(kAutofixMuted, Colors::white, v),
                                     .w = v > 0.5 ? FontWeight::semiBold : FontWeight::regular})});
       }});
  Widgets titleRow{Expanded(title)};
  if (a.state == AutofixStepState::running)
    titleRow.push_back(
        Text(tr("autofix_step_running"), {.style = _t(12, {.color = kAutofixAccent})}));
  if (a.state == AutofixStepState::skipped)
    titleRow.push_back(Text(tr("autofix_step_skipped"), {.style = _t(12, {.color = kAutofixDim})}));
  Widgets right{Row(std::move(titleRow), {.spacing = 8})};
  if (a.step) {
    Widgets chips;
    for (const auto& c : autofixReachChips(*a.step, a.label)) chips.push_back(autofixChip(c));
    for (const auto& p : a.step->sites)
      chips.push_back(autofixChip({_probeLabel(p, false, true), p.ok}));
    for (const auto& p : a.step->protocols)
      chips.push_back(autofixChip({autofixProtocolLabel(p.name), p.ok}));
    // The animated box is added even when there are no chips, with an empty child, so chips that
    // arrive in a later update grow the row smoothly instead of making it jump.
    right.push_back(AnimatedSize(
        {.duration = Duration(300),
         .alignment = Alignment::topLeft(),
         .child = chips.empty()
                      ? SizedBox(0, 0)
                      : Padding(EdgeInsets::only(0, 6, 0, 0),
                                Wrap(std::move(chips), {.spacing = 6, .runSpacing = 6}))}));
  }
  // The gap between steps is part of the row, not spacing in the card's column. That lets the
  // connector, which ends 2 pixels above the row's bottom, cross the gap and almost reach the next
  // glyph.
  right.push_back(SizedBox(0, a.isLast ? 10 : 16));
  Widget row =
      Row({SizedBox({.width = 26, .child = AutofixStepGlyph(a.state, 26)}), SizedBox(12, 0),
           Expanded(Column(std::move(right), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min}))},
          {.crossAxisAlignment = CrossAxisAlignment::start});
  // Later layers paint over earlier ones, so the connector has to go in before the row to stay
  // behind it.
  Widgets layers;
  if (connector) layers.push_back(std::move(connector));
  layers.push_back(std::move(row));
  return Stack(std::move(layers), {.key = a.key, .clip = false});
}

}  // namespace

// An empty result means the header shows no status line: when quiet, or in phases that end or halt
// the fix. Phases not named here fall to the default and read as ready, so a newly added phase
// does too until it gets a case.
std::optional<std::string> autofixStatusKey(AutofixPhase phase, bool quiet) {
  if (quiet) return std::nullopt;
  switch (phase) {
    case AutofixPhase::unconfirmed:
    case AutofixPhase::tunnelStuck:
    case AutofixPhase::noInternet:
    case AutofixPhase::noSolution:
    case AutofixPhase::failed:
    case AutofixPhase::done:
      return std::nullopt;
    case AutofixPhase::idle:
    case AutofixPhase::preparing:
    case AutofixPhase::starting:
    case AutofixPhase::forceStopping:
    case AutofixPhase::checking:
      return "autofix_status_checking";
    default:
      return "autofix_status_ready";
  }
}

Widget AutofixHeader(AutofixPhase phase, const std::string& locationLabel, bool quiet) {
  IconData glyph = app_icons::autoFix;
  Color color = kAutofixAccent;
  // The glyph key changes with the look, not with the phase. Moving from preparing to checking
  // keeps the same key, so the badge icon isn't animated again; reaching done changes it.
  std::string glyphKey = "autofix-header-working";
  if (phase == AutofixPhase::done) {
    glyph = app_icons::verified;
    color = kAutofixSuccess;
    glyphKey = "autofix-header-done";
  } else if (phase == AutofixPhase::failed || phase == AutofixPhase::noInternet ||
             phase == AutofixPhase::tunnelStuck || phase == AutofixPhase::notHelped) {
    glyph = app_icons::healing;
    color = kAutofixWarning;
    glyphKey = "autofix-header-trouble";
  }
  Widget badge = AnimatedContainer(
      {.duration = Duration(400),
       .width = 56,
       .height = 56,
       .decoration = BoxDecoration{.gradient = Gradient::radial(Alignment::center(), 0.5,
                                                                {{0, color.withOpacity(0.25)},
                                                                 {1, color.withOpacity(0.04)}}),
                                   .border = {1.5, color.withOpacity(0.60)},
                                   .circle = true},
       .alignment = Alignment::center(),
       .child = AnimatedSwitcher(
           {.duration = Duration(400),
            .child = Icon(glyph, {.key = Key(glyphKey), .size = 28, .color = color})})});
  Widgets texts{Text(tr("autofix_title"), {.style = _t(20, {.w = FontWeight::bold})})};
  // Without a label the line is left out entirely, so the "VPN · " prefix never stands alone.
  if (!locationLabel.empty())
    texts.push_back(Text("VPN · " + locationLabel, {.key = Key("autofix-header-location"),
                                                    .style = _t(13, {.color = kAutofixMuted}),
                                                    .maxLines = 1,
                                                    .overflow = TextOverflow::ellipsis}));
  if (auto status = autofixStatusKey(phase, quiet)) {
    texts.push_back(Text(tr(*status),
                         {.key = Key("autofix-header-status"), .style = _t(13, {.color = color})}));
  }
  return Row({badge, SizedBox(14, 0),
              Expanded(Column(std::move(texts), {.crossAxisAlignment = CrossAxisAlignment::start,
                                                 .mainAxisSize = MainAxisSize::min,
                                                 .spacing = 2}))},
             {.key = Key("autofix-status-header")});
}

Widget AutofixProgressBar(double value) {
  // Values outside 0 to 1 are pinned to the nearer end before they become the target of the
  // animation.
  const double v = std::clamp(value, 0.0, 1.0);
  return TweenBuilder(
      {.key = Key("autofix-progress"),
       .end = v,
       .duration = Duration(600),
       .curve = Curves::easeOut,
       .builder = [](BuildContext&, double shown) {
         // The fraction becomes two flex shares out of 1000: 0.375 gives 375 filled and 625 empty.
         // Rounding to whole shares keeps their sum at exactly 1000, whatever width the bar has.
         const int filled = static_cast<int>(std::lround(std::clamp(shown, 0.0, 1.0) * 1000));
         Widgets parts;
         // At either end one share would be 0, so that part is left out: an empty bar has only the
         // spacer and a full one only the gradient.
         if (filled > 0) {
           // The gradient belongs to the filled part, not the track, so its final colour sits at
           // the moving tip at any progress.
           parts.push_back(Expanded(
               Container({.decoration =
                              BoxDecoration{.gradient = Gradient::linear(
                                                Alignment::centerLeft(), Alignment::centerRight(),
                                                {{0, kAutofixAccent}, {1, kAutofixSuccess}}),
                                            .stadium = true}}),
               filled));
         }
         if (filled < 1000) parts.push_back(Expanded(SizedBox(0, 0), 1000 - filled));
         return Container(
             {.height = 4,
              .decoration = BoxDecoration{.color = kAutofixProgressTrack, .stadium = true},
              .clip = true,
              .child = Row(std::move(parts), {.crossAxisAlignment = CrossAxisAlignment::stretch})});
       }});
}

Widget AutofixStepGlyph(AutofixStepState state, double size) {
  // The fixed box holds the glyph's place while the old and new ones fade and scale inside it.
  return SizedBox(size, size, autofixScaleSwitch(autofixStepGlyphFor(state, size), Duration(260)));
}

AutofixStepState autofixCardStateOf(const std::optional<AutofixState>& state, AutofixStepKey key,
                                    bool checking, bool localRunning) {
  if (state) {
    // A state the server has reported wins over the guesses below, whatever the checking flags
    // say.
    if (const AutofixStep* step = state->step(key)) return step->state;
  }
  // Before the first report the node step is shown as running, so the card doesn't look idle. This
  // waits until the local checks are over, and it stops once the server lists any steps: if node
  // isn't among them it reads pending.
  if (checking && !localRunning && key == AutofixStepKey::node) {
    return !state || state->steps.empty() ? AutofixStepState::running : AutofixStepState::pending;
  }
  return AutofixStepState::pending;
}

Widget AutofixStepsCard(const AutofixStepsCardOptions& o) {
  // Gives the reference below an empty value with static lifetime when the caller passes no state,
  // so the rest of the function needs no separate path for that case.
  static const std::optional<AutofixState> kNoState;
  const std::optional<AutofixState>& state = o.state ? *o.state : kNoState;
  // Without a state the settling flag is passed as false.
  const auto local = _localSteps(o.facts, o.localRunning, state && state->nodeSettling);
  std::vector<AutofixStepKey> keys;
  // With server steps turned off the list stays empty, and the card then shows the local checks
  // alone.
  if (o.showServerSteps) keys = autofixShownStepKeys(state);
  // Both a row's own glyph and the connector leading to it read the state through this one
  // function, so a guessed running state also lights the line above it.
  const auto stateOf = [&](AutofixStepKey k) {
    return autofixCardStateOf(state, k, o.checking, o.localRunning);
  };
  Widgets rows;
  for (size_t i = 0; i < local.size(); ++i) {
    rows.push_back(
        autofixStepRow({.title = local[i].title,
                        .state = local[i].state,
                        .isLast = keys.empty() && i + 1 == local.size(),
                        .nextState = keys.empty() ? std::nullopt : std::optional(stateOf(keys[0])),
                        .key = Key("autofix-local-" + local[i].id)}));
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    // Null until the server reports this step. The row is still drawn, with a title chosen without
    // step data and a state from the guess above.
    const AutofixStep* step = state ? state->step(keys[i]) : nullptr;
    rows.push_back(autofixStepRow(
        {.title = _stepTitle(keys[i], step),
         .state = stateOf(keys[i]),
         .step = step,
         .isLast = i + 1 == keys.size(),
         .nextState = i + 1 < keys.size() ? std::optional(stateOf(keys[i + 1])) : std::nullopt,
         .label = o.locationLabel,
         .key = Key("autofix-step-" + std::to_string(static_cast<int>(keys[i])))}));
  }
  // The hide button appears only when the caller supplies a handler.
  if (o.onHide) {
    rows.push_back(Align({.alignment = Alignment::centerRight(),
                          .child = TextButton({.key = Key("autofix-steps-hide"),
                                               .label = tr("autofix_steps_hide"),
                                               .onPressed = o.onHide,
                                               .foreground = kAutofixMuted})}));
  }
  return Container(
      {.key = Key("autofix-steps-card"),
       .padding = EdgeInsets::only(16, 16, 16, 6),
       .decoration = BoxDecoration{.color = kAutofixSurface,
                                   .border = {1, kAutofixStepsEdge},
                                   .radius = BorderRadius::circular(18)},
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min})});
}

Widget AutofixStepsSummary(const std::optional<AutofixState>& state,
                           const std::optional<AutofixNetworkFacts>& facts,
                           std::function<void()> onTap) {
  // Indexed by the numeric value of the step key, so the order must match the enum, and a step
  // added there needs an entry here before it can be shown.
  static const char* const kShort[] = {"autofix_short_node", "autofix_short_russia",
                                       "autofix_short_internet", "autofix_short_devices",
                                       "autofix_short_solution"};
  // Each column takes an equal share of the width, and a long label is cut with an ellipsis
  // instead of pushing its neighbours.
  const auto column = [](AutofixStepState s, const std::string& label) {
    return Expanded(
        Column({AutofixStepGlyph(s, 20), Text(label, {.style = _t(11, {.color = kAutofixMuted}),
                                                      .maxLines = 1,
                                                      .overflow = TextOverflow::ellipsis,
                                                      .align = TextAlign::center})},
               {.mainAxisSize = MainAxisSize::min, .spacing = 4}));
  };
  Widgets columns;
  // The network column is present only when the facts yield a result for the direct check;
  // otherwise the row begins with the server steps.
  if (auto direct = _summaryLocal(facts, "direct")) {
    columns.push_back(column(*direct, tr("autofix_short_network")));
  }
  // Uses the same key list as the card, so expanding the summary shows the same server steps. The
  // state also takes the local facts into account, through the summary helper.
  for (auto key : autofixShownStepKeys(state)) {
    columns.push_back(column(_summaryState(state, facts, key), tr(kShort[static_cast<int>(key)])));
  }
  Widget first =
      Row({Expanded(Text(tr("autofix_steps_done"), {.style = _t(14, {.w = FontWeight::semiBold})})),
           Text(tr("autofix_steps_details"), {.style = _t(13, {.color = kAutofixAccent})}),
           Icon(Icons::expandMore, {.size = 18, .color = kAutofixAccent})},
          {.spacing = 4});
  const std::string label = tr("autofix_steps_details");
  // The tap handler covers the whole card, so the details text and the arrow are only hints and
  // have no handlers of their own.
  return GestureDetector(
      {.key = Key("autofix-steps-summary"),
       .onTap = std::move(onTap),
       .mouseCursor = "pointer",
       .label = label,
       .child = Container(
           {.padding = EdgeInsets::all(14),
            .decoration = BoxDecoration{.color = kAutofixSurface,
                                        .border = {1, kAutofixStepsEdge},
                                        .radius = BorderRadius::circular(18)},
            .child = Column(
                {first, Row(std::move(columns), {.crossAxisAlignment = CrossAxisAlignment::start})},
                {.crossAxisAlignment = CrossAxisAlignment::stretch,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 12})})});
}

}  // namespace quelvo

// The down exit's panel on its server settings page: what happened, where its traffic leaves now
// and the numbered steps the page offers.
#include "localization/translations.h"
#include "widgets/notice_impression.h"
#include "widgets/semantics.h"
#include "widgets/split/split_exit_notices.h"
#include "widgets/split/split_exit_parts.h"

namespace quelvo {
namespace {

using namespace split_exit_parts;

// Diameter of the numbered disc; the connecting line below is placed from it, so both move
// together when it changes.
constexpr double kStepDisc = 28;

// Builds one step from its 1-based number. Step 1 is the one emphasised, with a solid disc, dark
// digits and a primary button; the later steps get a faint disc and an outlined button. Without an
// action the button of step 1 turns grey as well, since PillButton needs a callback for its
// gradient.
Widget StepRow(int number, const SplitExitStep& step, bool last) {
  const bool first = number == 1;
  Widget disc =
      Container({.width = kStepDisc,
                 .height = kStepDisc,
                 .decoration = BoxDecoration{.color = first ? kAmber : kAmber.withAlpha(0.16),
                                             .border = BorderSide{.width = 1, .color = kAmber},
                                             .circle = true},
                 .alignment = Alignment::center(),
                 .child = Text(std::to_string(number),
                               {.style = {.size = 13,
                                          .weight = FontWeight::bold,
                                          .color = first ? kCardFill : kAmberText}})});
  // The 4 high box adds to the column's spacing of 4 on both sides, so the button sits 12 below
  // the text while the title and text stay 4 apart.
  Widget content = Column(
      {Text(step.title, {.style = titleStyle(14)}), Text(step.text, {.style = bodyStyle(12.5)}),
       SizedBox(0, 4), PillButton(step.key, step.buttonLabel, step.action, first, 38)},
      {.crossAxisAlignment = CrossAxisAlignment::stretch,
       .mainAxisSize = MainAxisSize::min,
       .spacing = 4});
  // The line goes in before the row, so the row is painted over it.
  Widgets layers;
  if (!last) {
    // Centred under the disc: 28 / 2 - 1 = 13 from the left and 2 wide, so its middle is at 14. It
    // starts at 30, a gap of 2 below the disc, and runs to the bottom of the stack, whose height
    // comes from the padded row.
    layers.push_back(Positioned({.key = Key("split-exit-step-line-" + std::to_string(number)),
                                 .left = kStepDisc / 2 - 1,
                                 .top = kStepDisc + 2,
                                 .bottom = 0,
                                 .width = 2,
                                 .child = Container({.color = kAmber.withAlpha(0.35)})}));
  }
  // The 14 below the content lengthens the line too. With the panel's own spacing of 12, the
  // contents of two steps are 26 apart. The last step needs neither.
  layers.push_back(Padding(EdgeInsets::only(0, 0, 0, last ? 0 : 14),
                           Row({disc, Expanded(content)},
                               {.crossAxisAlignment = CrossAxisAlignment::start, .spacing = 12})));
  // One group per step, so that its button reads within its step, apart from the page's own.
  return Semantics({.role = SemanticsRole::group,
                    .label = std::to_string(number) + ". " + step.title,
                    .child = Stack(std::move(layers),
                                   {.key = Key("split-exit-step-" + std::to_string(number))})});
}

}  // namespace

// Stacks the heading, the explanation, the steps and a footer. `othersExit` only selects the
// wording of the explanation; both texts take the place name as their argument.
Widget SplitExitStatusPanel(SplitExitStatusPanelOptions o) {
  Widgets column{
      Row({Icon(app_icons::cloudOff, {.size = 26, .color = kAmber}),
           Expanded(Column({Text(tr("split_exit_panel_title"), {.style = titleStyle(16)}),
                            Text(tr("split_exit_panel_meta"), {.style = bodyStyle(12, kMuted)})},
                           {.crossAxisAlignment = CrossAxisAlignment::start,
                            .mainAxisSize = MainAxisSize::min,
                            .spacing = 2}))},
          {.spacing = 12}),
      Text(trArgs(o.othersExit ? "split_exit_panel_body_others" : "split_exit_panel_body",
                  {o.placeName}),
           {.style = bodyStyle()}),
      Text(tr("split_exit_steps_title"), {.style = {.size = 11.5,
                                                    .weight = FontWeight::bold,
                                                    .color = kAmberText,
                                                    .letterSpacing = 0.8},
                                          .upperCase = true}),
  };
  // The index is 0-based and the shown number 1-based: with three steps, i = 2 gives number 3 and
  // is the last. With no steps the title above and the footer below still stand.
  for (size_t i = 0; i < o.steps.size(); ++i)
    column.push_back(StepRow(static_cast<int>(i) + 1, o.steps[i], i + 1 == o.steps.size()));
  column.push_back(Text(tr("split_exit_panel_footer"), {.style = bodyStyle(12, kMuted)}));
  // The service id is part of the key, so panels of two services are distinct elements, each with
  // its own impression. The place name goes along as the identity.
  return NoticeImpression(
      {.key = Key("split_exit_unavailable_panel-" + o.serviceId),
       .reason = "split_exit_unavailable_panel",
       .severity = "warning",
       .presentation = "banner",
       .serviceId = o.serviceId,
       .identity = o.placeName,
       .child = Container(
           {.key = Key("split-exit-panel"),
            .padding = EdgeInsets::all(16),
            .decoration = warningSurface(),
            .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min,
                                                .spacing = 12})})});
}

}  // namespace quelvo

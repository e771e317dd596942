/*
 * Builds the two branded buttons on top of Pressable and wraps each action so that a press is
 * recorded before the action runs. The factory functions move the options into a widget; build
 * then turns them into a face and gives Pressable the wrapped action, the focus radius and the
 * accessible label. Both buttons send their action through traced, which keeps a missing action
 * missing.
 */
#include "widgets/buttons/primary_buttons.h"

#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/pressable.h"
#include "widgets/ui_events.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {
// The trace goes first, unawaited; the action runs right after it in the same turn. Without an
// action the button stays disabled.
std::function<void()> traced(std::string control, std::function<void()> action) {
  // A wrapper around an empty action would itself be non-empty, and Pressable would then take the
  // button for enabled.
  if (!action) return {};
  return [control = std::move(control), action = std::move(action)] {
    ui_events::recordPress(control);
    if (action) action();
  };
}
}  // namespace

Widget PrimaryTextButtonWidget::build(BuildContext&) const {
  double h = o.height;
  auto label = Text(o.text, {.style = {.size = o.fontSize,
                                       .weight = FontWeight::semiBold,
                                       .color = Colors::white,
                                       .letterSpacing = 0.3},
                             .maxLines = 1,
                             .align = TextAlign::center,
                             .upperCase = true,
                             .scaleDown = true});
  // The gradient pill stops 3 short of the bottom, so a strip of the base colour shows under it
  // like an edge. At the default height of 48 the gradient is 45 high.
  auto face = Stack(
      {PositionedFill(DecoratedBox({.color = brand::primaryBase, .stadium = true})),
       Positioned({.left = 0,
                   .top = 0,
                   .right = 0,
                   .bottom = 3,
                   .child = DecoratedBox({.gradient = brand::gradient(), .stadium = true},
                                         Padding(EdgeInsets::symmetric(18, 0), Center(label)))})},
      {.fit = StackFit::expand});
  // Read by its text as written, not as shown in capitals.
  return Pressable({.onPressed = traced("primary_text_button", o.onPressed),
                    .focusRadius = h / 2,
                    .label = o.text,
                    .child = SizedBox(o.width, h, face)});
}

Widget PrimaryTextButton(PrimaryTextButtonOptions options) {
  return widgetWithOptions<PrimaryTextButtonWidget>(std::move(options));
}

Widget PrimaryIconButtonWidget::build(BuildContext&) const {
  // The radius is half of the 48 side, which makes the focus ring a circle. The tooltip text
  // serves as the accessible label, since the icon has no text of its own.
  return Pressable(
      {.onPressed = traced("primary_icon_button", o.onPressed),
       .focusRadius = 24,
       .label = o.tooltip,
       .child = SizedBox(48, 48, Center(Icon(o.icon, {.size = 22, .color = Colors::white})))});
}

Widget PrimaryIconButton(PrimaryIconButtonOptions options) {
  return widgetWithOptions<PrimaryIconButtonWidget>(std::move(options));
}

}  // namespace quelvo

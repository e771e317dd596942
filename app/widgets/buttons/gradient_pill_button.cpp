/*
 * Builds a tappable pill from nested widgets: a focus ring outside, then a minimum size, then the
 * gesture detector, and inside it the gradient stadium with its label.
 */
#include "widgets/buttons/gradient_pill_button.h"

#include <utility>

#include "widgets/basic.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {

Widget GradientPillButton(GradientPillButtonOptions o) {
  // Copied because it is used twice, as the detector's accessible name and as the visible text;
  // the key and the callback are used once and can be moved.
  const std::string label = o.label;
  // Only minimums are set for the size, so the pill may grow past them. The ring's radius of 20 is
  // half the minimum height of 40, so at that height it follows the rounded ends; change the two
  // together.
  return MakeTvFocusRing(
      ConstrainedBox({.minWidth = o.minWidth,
                      .minHeight = 40,
                      .child = GestureDetector(
                          {.key = std::move(o.key),
                           .onTap = std::move(o.onTap),
                           .mouseCursor = "pointer",
                           .label = label,
                           .child = Container(
                               {.padding = EdgeInsets::symmetric(o.horizontalPadding, 10),
                                .decoration = BoxDecoration{.gradient = Gradient::linear(
                                                                Alignment::centerLeft(),
                                                                Alignment::centerRight(),
                                                                {{0, o.start}, {1, o.end}}),
                                                            .stadium = true},
                                .alignment = Alignment::center(),
                                .child = Text(label, {.style = {.size = 14.0,
                                                                .weight = FontWeight::bold,
                                                                .color = Colors::white},
                                                      .maxLines = 1,
                                                      .overflow = TextOverflow::ellipsis})})})}),
      20);
}

}  // namespace quelvo

/*
 * Builds the button from the inside out: the text goes into a coloured container, and that into a
 * LabelledTap that carries the key, the spoken label and the tap.
 */
#include "features/nopay/flow_b/nopay_big_button.h"

#include <utility>

#include "features/nopay/nopay_palette.h"
#include "widgets/basic.h"
#include "widgets/controls.h"
#include "widgets/labelled_tap.h"
#include "widgets/semantics.h"

namespace quelvo {

namespace {
// The trial's accent blue.
}  // namespace

Widget NopayBigButton(NopayBigButtonOptions o) {
  // An empty std::function converts to false, so leaving out the action is what disables the
  // button.
  const bool enabled = static_cast<bool>(o.action);
  Widget label = Text(
      o.text,
      {.style = {.size = 16, .weight = FontWeight::bold, .color = Colors::white, .height = 1.2},
       .maxLines = 2,
       .overflow = TextOverflow::ellipsis,
       .align = TextAlign::center});
  Widget face = Container({.height = o.height,
                           .padding = EdgeInsets::symmetric(16, 0),
                           .decoration = BoxDecoration{.color = nopay_palette::blue,
                                                       .radius = BorderRadius::circular(o.radius)},
                           .alignment = Alignment::center(),
                           .child = std::move(label)});
  // The text and action are copied here while the key is moved, so o.key must not be read after
  // this call.
  return LabelledTap({.key = std::move(o.key),
                      .label = o.text,
                      .onTap = o.action,
                      .child = std::move(face),
                      .enabled = enabled});
}

}  // namespace quelvo

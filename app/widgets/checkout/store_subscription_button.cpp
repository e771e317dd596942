/*
 * Builds the button from the inside out: the coloured face with its label, a minimum height around
 * it, then the press handling and the fade.
 */
#include "widgets/checkout/store_subscription_button.h"

#include "widgets/buttons/pressable.h"
#include "widgets/checkout/checkout_colors.h"
#include "widgets/text.h"

namespace quelvo {

Widget StoreSubscriptionButton::build(BuildContext&) const {
  namespace c = checkout_colors;
  Widget face = Container(
      {.padding = EdgeInsets::symmetric(20, 14),
       .decoration = BoxDecoration{.color = c::accent, .radius = BorderRadius::circular(16)},
       .alignment = Alignment::center(),
       .child = Text(o.label,
                     {.style = {.size = 16, .weight = FontWeight::semiBold, .color = Colors::white},
                      .maxLines = 2,
                      .align = TextAlign::center})});
  // A minimum rather than a fixed height, so that a label wrapping to its second line can make the
  // button taller than 54.
  Widget sized = ConstrainedBox({.minHeight = 54, .child = std::move(face)});
  // The one callback decides both the opacity and whether a press has an effect, so the look and
  // the behaviour can't disagree.
  return Opacity(o.onPressed ? 1.0 : 0.5, Pressable({.key = o.key,
                                                     .onPressed = o.onPressed,
                                                     .focusRadius = 16,
                                                     .label = o.label,
                                                     .child = std::move(sized)}));
}

Widget MakeStoreSubscriptionButton(StoreSubscriptionButtonOptions options) {
  auto w = std::make_shared<StoreSubscriptionButton>();
  w->o = std::move(options);
  return w;
}

}  // namespace quelvo

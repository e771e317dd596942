/*
 * Builds a strip pinned to the bottom of its stack that fades the content into the checkout
 * background.
 */
#include "widgets/checkout/checkout_scroll_fade.h"

#include "widgets/checkout/checkout_colors.h"

namespace quelvo {

Widget CheckoutScrollFade(Key key) {
  // Both stops use the same colour and only the opacity rises, so the fade adds no tint.
  const Gradient fade = Gradient::linear(
      Alignment::topCenter(), Alignment::bottomCenter(),
      {{0, checkout_colors::background, 0}, {1, checkout_colors::background, 0.88}});
  return Positioned({.key = key,
                     .left = 0.0,
                     .right = 0.0,
                     .bottom = 0.0,
                     .height = kCheckoutScrollFadeHeight,
                     .child = IgnorePointer(DecoratedBox(BoxDecoration{.gradient = fade}))});
}

}  // namespace quelvo

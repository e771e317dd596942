#pragma once
// The fade over the bottom edge of a scrolling checkout form where it meets the bar; place it last
// in the form's stack. It takes no pointer: taps reach what lies beneath.
#include "widgets/basic.h"

namespace quelvo {

inline constexpr double kCheckoutScrollFadeHeight = 44;

Widget CheckoutScrollFade(Key key = {});

}  // namespace quelvo

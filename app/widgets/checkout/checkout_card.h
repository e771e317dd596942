#pragma once
// The framed card of the renewal and subscription pages: its rows in a column on the checkout
// card colour, with a one-pixel border.
#include "widgets/checkout/checkout_colors.h"
#include "widgets/element.h"

namespace quelvo {

Widget CheckoutCard(Key key, Color border, Widgets rows, double spacing = 0);

}  // namespace quelvo

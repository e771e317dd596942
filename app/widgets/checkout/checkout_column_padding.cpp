/*
 * Computes the checkout column's margins from the window width.
 */
#include "widgets/checkout/checkout_column_padding.h"

#include "widgets/inherited.h"

namespace quelvo {

EdgeInsets checkoutColumnPaddingFor(double windowWidth) {
  // Both branches meet at 752, where (752 - 720) / 2 is also 16, so the margin does not jump as
  // the window grows.
  const double side = windowWidth > kCheckoutColumnMinWindow
                          ? (windowWidth - kCheckoutColumnWidth) / 2
                          : kCheckoutColumnMargin;
  return {side, kCheckoutColumnMargin, side, kCheckoutColumnMargin};
}

EdgeInsets checkoutColumnPadding(BuildContext& context) {
  return checkoutColumnPaddingFor(mediaOf(context).size.width);
}

}  // namespace quelvo

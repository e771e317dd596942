/*
 * Builds the card decoration from palette colours and a border of width 1; only the radius is the
 * caller's.
 */
#include "features/nopay/ui/nopay_card_look.h"

#include "features/nopay/nopay_palette.h"

namespace quelvo {

BoxDecoration npCardDecoration(double radius) {
  return BoxDecoration{.color = nopay_palette::surface,
                       .border = {1, nopay_palette::border},
                       .radius = BorderRadius::circular(radius)};
}

}  // namespace quelvo

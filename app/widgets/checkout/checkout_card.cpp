/*
 * Wraps the given rows in a rounded, bordered box; the caller picks the border colour and the
 * spacing, while padding and corner radius are fixed.
 */
#include "widgets/checkout/checkout_card.h"

#include <utility>

#include "widgets/basic.h"

namespace quelvo {

Widget CheckoutCard(Key key, Color border, Widgets rows, double spacing) {
  // Rows stretch to the card's inner width, and the card is only as tall as they need.
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(16),
       .decoration = BoxDecoration{.color = checkout_colors::card,
                                   .border = {.width = 1, .color = border},
                                   .radius = BorderRadius::circular(18)},
       .child = Column(std::move(rows), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                         .mainAxisSize = MainAxisSize::min,
                                         .spacing = spacing})});
}

}  // namespace quelvo

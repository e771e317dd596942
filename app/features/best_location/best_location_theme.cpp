/*
 * Builds the page's shared pieces from stock widgets; the card reuses the column with a spacing of
 * 10 instead of the default 14.
 */
#include "features/best_location/best_location_theme.h"

namespace quelvo {

Curve bestLocationEaseInCubic() {
  static const Curve curve = Curves::cubic(0.55, 0.055, 0.675, 0.19);
  return curve;
}

Widget bestLocationColumn(Widgets children, double spacing) {
  return Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = spacing});
}

Widget bestLocationCard(Widgets children, Key key, std::optional<Color> border,
                        std::optional<Color> ground) {
  // Without a given border or ground colour the card falls back to the shared outline and card
  // colours.
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = ground.value_or(BestLocationColors::card),
                                   .border = {1, border.value_or(BestLocationColors::outline)},
                                   .radius = BorderRadius::circular(16)},
       .child = bestLocationColumn(std::move(children), 10)});
}

Widget KeyedBox(Widget child, Key key) {
  // Padding with zero insets carries the key, so the child keeps its own key and gains no space.
  return Padding(EdgeInsets(), std::move(child), std::move(key));
}

}  // namespace quelvo

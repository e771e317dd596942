/*
 * Moves the key and children out of the options into a bordered, rounded container; padding
 * applies around the column as a whole, spacing only between children, and the column takes just
 * the height its children need.
 */
#include "widgets/settings/settings_column_card.h"

#include <utility>

namespace quelvo {

namespace {
constexpr double kSettingsColumnCardRadius = 16;
}  // namespace

Widget SettingsColumnCard(SettingsColumnCardOptions o) {
  return Container(
      {.key = std::move(o.key),
       .padding = EdgeInsets::all(o.padding),
       .decoration = BoxDecoration{.color = kSettingsCardColor,
                                   .border = {1, o.border},
                                   .radius = BorderRadius::circular(kSettingsColumnCardRadius)},
       .child = Column(std::move(o.children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = o.spacing})});
}

}  // namespace quelvo

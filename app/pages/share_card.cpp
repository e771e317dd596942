#include "pages/share_card.h"

#include <utility>

#include "widgets/app_colors.h"
#include "widgets/basic.h"

namespace quelvo {

Widget ShareCard(Key key, Widgets rows, double spacing) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(16),
       .decoration =
           BoxDecoration{.color = app_colors::cardTint, .radius = BorderRadius::circular(16)},
       .child = Column(std::move(rows),
                       {.crossAxisAlignment = CrossAxisAlignment::stretch, .spacing = spacing})});
}

}  // namespace quelvo

/*
 * Builds a scrolling business page in which the app bar stays in place while only the column below
 * it scrolls, with 16 of padding around its content.
 */
#include "pages/business/business_page_frame.h"

#include <utility>

#include "widgets/basic.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"

namespace quelvo {

// Expanded hands the scroll view the height left under the bar, and spacing is the gap between the
// column's children.
Widget BusinessPageFrame(Widget title, double maxWidth, double spacing, Widgets column) {
  return PrimaryBackground(Column(
      {QuelvoAppBar({.title = std::move(title)}),
       Expanded(ScrollView({.child = Center(Container(
                                {.maxWidth = maxWidth,
                                 .padding = EdgeInsets::symmetric(16, 16),
                                 .child = Column(std::move(column),
                                                 {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .spacing = spacing})}))}))}));
}

}  // namespace quelvo

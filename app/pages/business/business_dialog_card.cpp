#include "pages/business/business_dialog_card.h"

#include <utility>

#include "widgets/basic.h"

namespace quelvo {
namespace {

constexpr Color kBusinessDialogColor = Color::argb(0xFF101B30);

}  // namespace

Widget BusinessDialogCard(Key key, double spacing, Widgets column) {
  GestureOptions g;
  g.onTap = [] {};
  g.child = Container(
      {.key = std::move(key),
       .maxWidth = 420.0,
       .padding = EdgeInsets::all(24),
       .margin = EdgeInsets::all(24),
       .decoration =
           BoxDecoration{.color = kBusinessDialogColor, .radius = BorderRadius::circular(20)},
       .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = spacing})});
  return Center(GestureDetector(std::move(g)));
}

}  // namespace quelvo

/*
 * Builds a centred, rounded card around a column of dialog content.
 */
#include "pages/business/business_dialog_card.h"

#include <utility>

#include "widgets/basic.h"
#include "widgets/dialogs/dialog_card.h"
#include "widgets/dialogs/dialog_card_ground.h"

namespace quelvo {
namespace {}  // namespace

// The minimum main axis size lets the card be as tall as its content, while stretch gives each
// child the full card width, which is capped at 420.
Widget BusinessDialogCard(Key key, double spacing, Widgets column) {
  return Center(DialogCard(
      {.key = std::move(key),
       .maxWidth = 420.0,
       .decoration =
           BoxDecoration{.color = kDialogCardGround, .radius = BorderRadius::circular(20)},
       .child = Column(std::move(column), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .mainAxisSize = MainAxisSize::min,
                                           .spacing = spacing})}));
}

}  // namespace quelvo

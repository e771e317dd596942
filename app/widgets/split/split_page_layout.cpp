/*
 * Arranges finished widgets into the frame of a split page and keeps no state.
 */
#include "widgets/split/split_page_layout.h"

#include <utility>

#include "widgets/basic.h"

namespace quelvo {

Widget SplitCardColumn(Widgets cards, double maxWidth) {
  // Align loosens the incoming width, so the limit can take effect and the column stays centred on
  // wide windows.
  return Align(
      {.alignment = Alignment::topCenter(),
       .child = ConstrainedBox(
           {.maxWidth = maxWidth,
            .child = Column(std::move(cards), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 14})})});
}

Widget SplitBarredPage(Widget scroll, Widget bar, Widget bottomBar) {
  // Only the stack is expanded, so the bottom bar keeps its height and is never overlapped. The
  // bar comes second to be painted over the scrolling content.
  return Column(
      {Expanded(Stack({PositionedFill(std::move(scroll)),
                       Positioned({.left = 0, .top = 0, .right = 0, .child = std::move(bar)})},
                      {.fit = StackFit::expand})),
       std::move(bottomBar)},
      {.crossAxisAlignment = CrossAxisAlignment::stretch});
}

}  // namespace quelvo

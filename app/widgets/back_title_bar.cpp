/*
 * Builds a title bar with a pop button, and a stack in which a bar covers the top of a body that
 * fills the whole area, so the body has to leave room there itself.
 */
#include "widgets/back_title_bar.h"

#include <utility>

#include "widgets/pop_back_button.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/texts/texts.h"

namespace quelvo {

Widget BackTitleBar(BuildContext& context, const std::string& title, Key backKey,
                    bool centerTitle) {
  return QuelvoAppBar({.title = AppBarTitleText(title),
                       .leading = PopBackButton(context, std::move(backKey)),
                       .centerTitle = centerTitle});
}

Widget BarOverBody(Widget body, Widget bar) {
  return Stack({PositionedFill(std::move(body)),
                Positioned({.left = 0, .top = 0, .right = 0, .child = std::move(bar)})},
               {.fit = StackFit::expand});
}

}  // namespace quelvo

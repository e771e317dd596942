/*
 * Builds pages whose bar lies over the content rather than above it. In both stacks the body fills
 * the whole area and the bar comes later, so it paints on top. Content therefore has to make its
 * own room at the top: UnderBarScroll does this with a padding taken from appBarInset, which
 * scrolls away with the content and lets it pass behind the bar.
 */
#include "widgets/back_bar_page.h"

#include <utility>

#include "utils/app_bar_inset.h"
#include "widgets/controls.h"
#include "widgets/others/primary_background.h"
#include "widgets/pop_back_button.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/texts/texts.h"

namespace quelvo {

Widget UnderBarScroll(BuildContext& context, double maxWidth, Widget content, Key key) {
  return ScrollView(
      {.key = std::move(key),
       .child = Align(
           {.alignment = Alignment::topCenter(),
            .child = ConstrainedBox(
                {.maxWidth = maxWidth,
                 .child = Padding(
                     EdgeInsets{
                         .left = 16, .top = appBarInset(context, 8), .right = 16, .bottom = 24},
                     std::move(content))})})});
}

Widget BackBarPage(BuildContext& context, const std::string& title, Key backKey, Widget body,
                   Key pageKey) {
  Widget appBar = QuelvoAppBar({.title = AppBarTitleText(title),
                                .leading = PopBackButton(context, std::move(backKey)),
                                .automaticallyImplyLeading = false});
  return PrimaryBackground(
      Stack({PositionedFill(std::move(body)),
             Positioned({.left = 0.0, .top = 0.0, .right = 0.0, .child = appBar})}),
      BgType::simple, std::move(pageKey));
}

Widget UnfocusingBarStack(BuildContext& context, Widget body, Widget bar) {
  // The tap runs after this call has returned, so the closure keeps the address of the context,
  // which must outlive the detector built here.
  BuildContext* at = &context;
  return GestureDetector(
      {.onTap = [at] { at->root().focus().clear(); },
       .child = Stack({PositionedFill(std::move(body)),
                       Positioned({.left = 0, .top = 0, .right = 0, .child = std::move(bar)})},
                      {.fit = StackFit::expand})});
}

}  // namespace quelvo

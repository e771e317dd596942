/*
 * Nests a sign-in form into its page from the inside out: the back button, the form column, the
 * bar above the scroll view, then the tap handler and the background. AuthTitle and AuthLinkLine
 * make ready pieces for the children the caller passes in.
 */
#include "widgets/auth/auth_page_frame.h"

#include "localization/translations.h"
#include "utils/my_navigator.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/buttons/text_buttons.h"
#include "widgets/others/primary_background.h"
#include "widgets/pop_back_button.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/root_view.h"
#include "widgets/scroll.h"
#include "widgets/text.h"

namespace quelvo {

Widget AuthPageFrame(BuildContext& context, AuthPageFrameOptions o) {
  // The tap handler below keeps this pointer, so the context must live as long as the widget can
  // be tapped.
  BuildContext* at = &context;
  Widget back = PopBackButton(*at, Key(kAuthBackKey));
  back = Opacity(o.backBusy ? 0.5 : 1.0, IgnorePointer(back, o.backBusy));
  const TextStyle barTitle = quelvoAppBarTitleStyle();
  Widget form = Column(std::move(o.children), {.crossAxisAlignment = CrossAxisAlignment::center,
                                               .mainAxisSize = MainAxisSize::min,
                                               .spacing = 14});
  // Without a maxWidth the column is bounded by the view and its padding alone.
  if (o.maxWidth) form = ConstrainedBox({.maxWidth = *o.maxWidth, .child = form});
  // Expanded gives the scroll view the height left under the bar, so a long form scrolls while the
  // bar stays in place.
  Widget body = Column(
      {QuelvoAppBar({.title = Text(o.title, {.style = barTitle}), .leading = back}),
       Expanded(
           ScrollView({.padding = EdgeInsets::symmetric(32, 16),
                       .child = Align({.alignment = Alignment::topCenter(), .child = form})}))},
      {.crossAxisAlignment = CrossAxisAlignment::stretch});
  return PrimaryBackground(
      GestureDetector({.onTap = [at] { at->root().focus().clear(); }, .child = body}),
      BgType::simple, o.key);
}

Widget AuthTitle(const std::string& text) {
  return Text(text, {.style = {.family = std::string("Raleway"),
                               .size = 26.0,
                               .weight = FontWeight::bold,
                               .color = Colors::white},
                     .align = TextAlign::center});
}

Widget AuthLinkLine(const std::string& text, Key buttonKey, const std::string& button,
                    std::function<void()> onTap) {
  // The minimal size keeps text and link together as one group, 4 apart, which the centred form
  // column then places in the middle.
  return Row({Text(text, {.style = {.size = 14.0, .color = app_colors::dimText}}),
              TriplyTextButton(
                  {.key = std::move(buttonKey), .text = button, .onPressed = std::move(onTap)})},
             {.mainAxisAlignment = MainAxisAlignment::center,
              .mainAxisSize = MainAxisSize::min,
              .spacing = 4});
}

}  // namespace quelvo

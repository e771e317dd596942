/*
 * Builds a header button that opens the referral page through a callback and shows an unread-style
 * dot over its icon. The outer widget listens to the account revision and rebuilds the body on
 * each change; the body then reads the sign-in state afresh and yields an empty box when nobody is
 * signed in.
 */
#include "widgets/referral_button.h"

#include "localization/translations.h"
#include "services/my_api/my_api.h"
#include "widgets/app_colors.h"
#include "widgets/app_icons.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

// One closure serves the semantics node and the icon button, so both ways of pressing do the same
// thing. It keeps a pointer to the Builder's context and not a copy, so that context must still
// exist when the press arrives. The dot is 7 + 3 = 10 wide and 9 from the top and right, so in the
// 48 box it covers 29 to 39 across and 9 to 19 down.
Widget referralButtonBody(std::function<void(BuildContext&)> onOpen, Key key) {
  return Builder([onOpen = std::move(onOpen), key](BuildContext& context) -> Widget {
    if (!MyAPI::auth()) return SizedBox(0, 0);
    const std::string label = tr("referral_title");
    BuildContext* at = &context;
    auto open = [onOpen, at] {
      if (onOpen) onOpen(*at);
    };
    return MakeTvFocusRing(
        Semantics({.key = key,
                   .role = SemanticsRole::button,
                   .label = label,
                   .onPress = open,
                   .child = SizedBox(
                       48, 48,
                       Stack({IconButton({.child = Icon(app_icons::personAdd,
                                                        {.size = 26.0, .color = Colors::white}),
                                          .onPressed = open,
                                          .tooltip = label,
                                          .height = 48.0}),
                              Positioned({.top = 9.0,
                                          .right = 9.0,
                                          .child = Container(
                                              {.width = 7.0 + 3.0,
                                               .height = 7.0 + 3.0,
                                               .decoration =
                                                   BoxDecoration{.color = app_colors::violet,
                                                                 .border = {1.5,
                                                                            brand::pageBackground},
                                                                 .circle = true}})})}))}),
        24);
  });
}

}  // namespace

// The revision's value is ignored: it only triggers the rebuild. The builder can run many times,
// so onOpen is copied into each body and never moved out of the capture.
Widget ReferralButton(std::function<void(BuildContext&)> onOpen, Key key) {
  return ValueListenableBuilder<int64_t>(
      MyAPI::accountRevision(), [onOpen = std::move(onOpen), key](BuildContext&, const int64_t&) {
        return referralButtonBody(onOpen, key);
      });
}

}  // namespace quelvo

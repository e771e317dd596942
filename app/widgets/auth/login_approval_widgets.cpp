/*
 * Gives the login approval pages one look: a page frame, a round mark, and a filled and an
 * outlined button, with button labels styled by approvalText. The frame lays the scrolling content
 * under a fixed bar rather than below it. Both buttons draw a plain container and leave presses
 * and focus to the Pressable around it.
 */
#include "widgets/auth/login_approval_widgets.h"

#include "localization/translations.h"
#include "utils/app_bar_inset.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/pressable.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/icon_mark.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"

namespace quelvo {
namespace {

constexpr double kLoginApprovalWidgetsMarkSize = 84;
constexpr double kMarkIconSize = 40;
constexpr double kButtonHeight = 48;
// Rounds both buttons, and is also their focus radius, so that the focus mark follows the corners.
constexpr double kGhostRadius = 16;

}  // namespace

// A colour left out means white. "lnum" asks the font for lining figures, which keeps digits at
// one height; Raleway's default figures rise and drop like lowercase letters.
TextStyle approvalText(double size, ApprovalTextArgs args) {
  return TextStyle{.family = std::string("Raleway, Roboto, DejaVu Sans"),
                   .size = size,
                   .weight = args.weight,
                   .color = args.color.value_or(Colors::white),
                   .height = args.height,
                   .letterSpacing = args.letterSpacing,
                   .fontFeatures = std::string("lnum")};
}

// Leaving is up to the caller's onBack; the frame itself does not pop the route.
Widget ApprovalPageFrame(BuildContext& context, ApprovalPageFrameOptions o) {
  Widget back = PrimaryIconButton({.key = Key(kApprovalBackKey),
                                   .icon = Icons::arrowBack,
                                   .onPressed = std::move(o.onBack),
                                   .tooltip = tr("back")});
  // Align lets the box be narrower than the view and centres it; in a window narrower than
  // maxWidth the limit has no effect.
  Widget content = Align({.alignment = Alignment::topCenter(),
                          .child = ConstrainedBox({.maxWidth = o.maxWidth, .child = o.child})});
  // The bar covers the top of this view, so the inset starts the content clear of it, and scrolled
  // content passes beneath.
  Widget body = ScrollView(
      {.padding = EdgeInsets{.left = 24, .top = appBarInset(context, 8), .right = 24, .bottom = 28},
       .child = content});
  Widget bar = QuelvoAppBar({.leading = back});
  // The bar comes after the body in the stack, so it is drawn over it.
  return PrimaryBackground(
      Stack({PositionedFill(body), Positioned({.left = 0, .top = 0, .right = 0, .child = bar})},
            {.fit = StackFit::expand}),
      BgType::simple, o.key);
}

// One colour serves icon, border and, at 0.16 opacity, the fill. The 40 icon in the 84 circle
// leaves 22 on each side.
Widget ApprovalLogoMark(IconData icon, Color color, Key key) {
  // In a row, so that a stretching column keeps it round.
  return Row(
      {IconMark(
          kLoginApprovalWidgetsMarkSize,
          {.color = color.withAlpha(0.16), .border = {.width = 2, .color = color}, .circle = true},
          Icon(icon, {.size = kMarkIconSize, .color = color}))},
      {.key = std::move(key), .mainAxisAlignment = MainAxisAlignment::center});
}

Widget ApprovalPrimaryButton(std::string label, std::function<void()> onPressed, Key key) {
  Widget face = Container(
      {.height = kButtonHeight,
       .decoration = BoxDecoration{.gradient = brand::gradient(),
                                   .radius = BorderRadius::circular(kGhostRadius)},
       .alignment = Alignment::center(),
       .child = Text(std::move(label), {.style = approvalText(16, {.weight = FontWeight::semiBold}),
                                        .maxLines = 2,
                                        .align = TextAlign::center})});
  return Pressable({.key = std::move(key),
                    .onPressed = std::move(onPressed),
                    .focusRadius = kGhostRadius,
                    .child = face});
}

Widget ApprovalGhostButton(std::string label, std::function<void()> onPressed, Key key,
                           bool autofocus, std::optional<IconData> icon) {
  // The label is copied here, because it is moved into the Pressable at the end; moving it now
  // would leave that one empty.
  Widget text = Text(label, {.style = approvalText(15, {.weight = FontWeight::medium}),
                             .maxLines = 2,
                             .align = TextAlign::center});
  if (icon) {
    // Flexible lets a long label wrap in the width left beside the icon: 18 and a gap of 8 take
    // 26, so a row of 200 leaves it 174.
    text = Row({Icon(*icon, {.size = 18, .color = Colors::white}), Flexible(text)},
               {.mainAxisAlignment = MainAxisAlignment::center,
                .mainAxisSize = MainAxisSize::min,
                .spacing = 8});
  }
  Widget face = Container(
      {.height = kButtonHeight,
       .decoration = BoxDecoration{.border = {.width = 1, .color = Colors::white.withAlpha(0.35)},
                                   .radius = BorderRadius::circular(kGhostRadius)},
       .alignment = Alignment::center(),
       .child = text});
  return Pressable({.key = std::move(key),
                    .onPressed = std::move(onPressed),
                    .focusRadius = kGhostRadius,
                    .label = std::move(label),
                    .autofocus = autofocus,
                    .child = face});
}

}  // namespace quelvo

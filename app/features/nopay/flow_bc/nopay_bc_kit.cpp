/*
 * Builds the shared pieces of the flow B and C screens from the app's general widgets. The
 * functions are stateless: they take texts, icons and callbacks and return a new widget, with
 * colours shared through the card header. Rows are filled in visual order, so the order of the
 * `push_back` calls is the layout.
 */
#include "features/nopay/flow_bc/nopay_bc_kit.h"

#include <utility>

#include "features/nopay/flow_bc/nopay_bc_card.h"
#include "localization/translations.h"
#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/icon_mark.h"
#include "widgets/labelled_tap.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/semantics.h"
#include "widgets/texts/texts.h"

namespace quelvo {

namespace {

constexpr double kNopayBcCloseSize = 40;
constexpr double kNopayBcBadgeSize = 96;
// White at alpha 0x1F, 31 of 255, which is about 12 percent opaque.
const Color kNopayBcCloseFill = Color::argb(0x1FFFFFFF);

}  // namespace

// The title travels as the bar's only action, which places it at the end instead of in the middle.
// The leading slot is 64 wide and 16 of that is padding, so 48 remain for the button.
Widget npBcAppBar(IconData icon, std::function<void()> onBack, std::string title,
                  NopayBcAppBarOptions options) {
  Widget leading = PrimaryIconButton({.key = Key(options.leadingKey),
                                      .icon = std::move(icon),
                                      .onPressed = std::move(onBack),
                                      .tooltip = options.leadingTooltip.value_or("")});
  Widgets actions;
  actions.push_back(
      Padding(EdgeInsets::only(0, 0, 32, 0), Center(AppBarTitleText(std::move(title)))));
  return QuelvoAppBar({.leading = Padding(EdgeInsets::only(16, 0, 0, 0), std::move(leading)),
                       .leadingWidth = 64,
                       .actions = std::move(actions),
                       .automaticallyImplyLeading = false});
}

// The spacer takes the free width between wordmark and button, which keeps the button at the far
// edge.
Widget NopayBcPageTop(std::function<void()> onClose) {
  const std::string closeLabel = tr("close");
  Widget close = LabelledTap(
      Key(kNopayBcCloseKey), closeLabel, onClose,
      IconMark(kNopayBcCloseSize, BoxDecoration{.color = kNopayBcCloseFill, .circle = true},
               Icon(Icons::close, {.size = 20})));
  Widgets row;
  row.push_back(
      Text("QUELVOVPN", {.style = {.size = 13, .weight = FontWeight::bold, .letterSpacing = 3}}));
  row.push_back(Spacer());
  row.push_back(std::move(close));
  return Row(std::move(row));
}

Widget NopayPowerBadge(IconData icon) {
  return IconMark(kNopayBcBadgeSize, BoxDecoration{.color = kNopayBcBlue, .circle = true},
                  Icon(std::move(icon), {.size = 44, .color = Color::rgb(0xFFFFFF)}));
}

// `Expanded` limits the text to the width left after the icon and gap, so a long line wraps
// instead of running out of the row.
Widget NopayCheckedLine(std::string text) {
  Widgets row;
  row.push_back(Icon(Icons::checkCircle, {.size = 20, .color = kNopayBcGreen}));
  row.push_back(SizedBox(10, 0));
  row.push_back(
      Expanded(Text(std::move(text), {.style = {.size = 15, .weight = FontWeight::bold}})));
  return Row(std::move(row));
}

Widget NopayBadge(std::string text) {
  return Container(
      {.padding = EdgeInsets::symmetric(8, 3),
       .decoration = BoxDecoration{.color = kNopayBcGreen.withAlpha(0.16),
                                   .radius = BorderRadius::circular(6)},
       .child = Text(std::move(text),
                     {.style = {.size = 11, .weight = FontWeight::bold, .color = kNopayBcGreen}})});
}

}  // namespace quelvo

/*
 * Builds the shared shell of the account pages and the small styled pieces they put into it.
 * AccountPageFrame picks one of two scrolling bodies, a lazy list when itemBuilder is set and a
 * column of ready children otherwise, then adds the optional pull to refresh, sets the result
 * under the app bar and lays the page background behind both. The two outlined buttons share one
 * private builder and differ only in their foreground colour.
 */
#include "widgets/account/account_page_frame.h"

#include "widgets/basic.h"
#include "widgets/buttons/primary_buttons.h"
#include "widgets/controls.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/icon_mark.h"
#include "widgets/others/primary_background.h"
#include "widgets/quelvo_app_bar.h"
#include "widgets/scroll.h"
#include "widgets/scroll_notifications.h"
#include "widgets/texts/texts.h"

namespace quelvo {
namespace {

constexpr double kMarkSize = 72;
constexpr double kButtonWidth = 320;

// The full-width outlined pill of the account pages, in the given foreground.
Widget accountPageOutlinedButton(Key key, const std::string& label, std::function<void()> onPressed,
                                 Color foreground) {
  // The radius of 24 is half the height of 48, which rounds the ends into half circles; a new
  // height needs a new radius with it.
  return SizedBox(kButtonWidth, 48,
                  OutlinedButton({.key = std::move(key),
                                  .label = label,
                                  .onPressed = std::move(onPressed),
                                  .foreground = foreground,
                                  .height = 48,
                                  .expand = true,
                                  .radius = BorderRadius::circular(24)}));
}

}  // namespace

// Takes the options by value and moves itemBuilder or children out of them, so neither may be read
// from `o` again after its branch.
Widget AccountPageFrame(AccountPageFrameOptions o) {
  Widget leading = PrimaryIconButton({.key = o.leadingKey,
                                      .icon = o.leadingIcon,
                                      .onPressed = o.onLeading,
                                      .tooltip = o.leadingTooltip});
  const TextStyle barTitle = quelvoAppBarTitleStyle();
  Widget scrolled;
  // A set itemBuilder wins: children are then ignored, and itemCount counts for nothing without
  // it.
  if (o.itemBuilder) {
    // A pull needs no scroll extent: a short list answers it at its top too.
    scrolled = ListView(
        {.key = Key("account-page-list"),
         .padding = EdgeInsets::symmetric(24, 16),
         .itemCount = o.itemCount,
         .itemBuilder =
             [build = std::move(o.itemBuilder), maxWidth = o.maxWidth](BuildContext& c, int i) {
               // Align lets an item be narrower than its row, so maxWidth can hold and the item
               // stays centred in a wide window.
               return Align(
                   {.alignment = Alignment::topCenter(),
                    .child = ConstrainedBox({.maxWidth = maxWidth, .child = build(c, i)})});
             },
         // A few screens beyond the view: an ordinary page is built whole.
         .cacheExtent = 1200});
  } else {
    Widget content =
        Column(std::move(o.children), {.crossAxisAlignment = CrossAxisAlignment::center,
                                       .mainAxisSize = MainAxisSize::min,
                                       .spacing = 16});
    // The layout closure below keeps its own copy of this widget, because it runs after this
    // function has returned.
    content = ConstrainedBox({.maxWidth = o.maxWidth, .child = content});
    // At least the viewport's height plus one pixel, so the view always scrolls.
    scrolled = LayoutBuilder([content](BuildContext&, const Constraints& constraints) {
      // With an unbounded height there is no viewport to fill: least is 0, and so is the minimum
      // height. The test against 48 also keeps that minimum from going negative in a very low
      // viewport; a height of 30 gives 31, hence 0.
      const double least = constraints.hasBoundedHeight() ? constraints.maxHeight + 1 : 0;
      return ScrollView(
          {.padding = EdgeInsets::symmetric(24, 16),
           .child = ConstrainedBox(
               {.minHeight = least > 48 ? least - 48 : 0,
                .child = Align({.alignment = Alignment::topCenter(), .child = content})})});
    });
  }
  // Wrapped around either body, and left out altogether without onRefresh, so such a page has no
  // pull gesture.
  if (o.onRefresh) scrolled = RefreshIndicator({.onRefresh = o.onRefresh, .child = scrolled});
  Widget body =
      Column({QuelvoAppBar({.title = Text(o.title, {.style = barTitle}), .leading = leading}),
              Expanded(scrolled)},
             {.crossAxisAlignment = CrossAxisAlignment::stretch});
  return PrimaryBackground(body, BgType::simple, o.key);
}

// The circle is a 14% tint of the icon's own colour, and the icon's 36 is half of kMarkSize.
Widget AccountMark(IconData icon, Color color, Key key) {
  return IconMark(kMarkSize, {.color = color.withAlpha(0.14), .circle = true},
                  Icon(icon, {.size = 36, .color = color}), std::move(key));
}

Widget AccountTitleText(const std::string& text, Key key) {
  return Text(text, {.key = std::move(key),
                     .style = {.family = std::string("Raleway"),
                               .size = 22.0,
                               .weight = FontWeight::bold,
                               .color = Colors::white},
                     .align = TextAlign::center});
}

// The leading 0xCC is the alpha, 204 of 255, so body text is white at 80% and reads weaker than
// the title.
Widget AccountBodyText(const std::string& text, Key key, TextAlign align) {
  return Text(text, {.key = std::move(key),
                     .style = {.family = std::string("Raleway"),
                               .size = 15.0,
                               .color = Color::argb(0xCCFFFFFF),
                               .height = 1.35},
                     .align = align});
}

Widget DangerOutlinedButton(Key key, const std::string& label, std::function<void()> onPressed) {
  return accountPageOutlinedButton(std::move(key), label, std::move(onPressed), kDangerColor);
}

Widget PlainOutlinedButton(Key key, const std::string& label, std::function<void()> onPressed) {
  return accountPageOutlinedButton(std::move(key), label, std::move(onPressed), Colors::white);
}

// Fill, border and text all come from kDangerColor, the fill at 10%, so the text stays readable on
// it.
Widget AccountErrorBox(const std::string& text, Key key) {
  return Container(
      {.key = std::move(key),
       .padding = EdgeInsets::all(12),
       .decoration = BoxDecoration{.color = kDangerColor.withAlpha(0.10),
                                   .border = BorderSide{.width = 1, .color = kDangerColor},
                                   .radius = BorderRadius::circular(12)},
       .child = BodySimpleText({.text = text, .color = kDangerColor})});
}

}  // namespace quelvo

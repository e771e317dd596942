/*
 * Builds the parts of a dialog card as free functions that return widgets and hold no state.
 * DialogCard puts its child into a decorated container and passes that through DialogTapCatcher,
 * which can also wrap a card built elsewhere. The cancel line is a quiet button whose press is
 * turned into an answer. Callbacks are moved into the widgets, so a press reports to the caller
 * only through the function it handed in.
 */
#include "widgets/dialogs/dialog_card.h"

#include <utility>

#include "widgets/app_colors.h"
#include "widgets/buttons/pressable.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/text.h"

namespace quelvo {

Widget DialogCard(DialogCardOptions o) {
  return DialogTapCatcher(Container({.maxWidth = o.maxWidth,
                                     .padding = o.padding,
                                     .margin = o.margin,
                                     .decoration = std::move(o.decoration),
                                     .child = std::move(o.child)}),
                          std::move(o.key));
}

Widget DialogTapCatcher(Widget card, Key key) {
  GestureOptions g;
  g.key = std::move(key);
  // The handler is empty on purpose: it is there to take the tap, so that a press on the card does
  // not count as one on the barrier.
  g.onTap = [] {};
  g.child = std::move(card);
  return GestureDetector(std::move(g));
}

Widget DialogTitleText(std::string text) {
  return Text(std::move(text),
              {.style = {.size = 20.0, .weight = FontWeight::semiBold, .color = Colors::white},
               .align = TextAlign::center});
}

Widget DialogMessageText(std::string text) {
  return Text(std::move(text),
              {.style = {.size = 14.0, .color = app_colors::bodyText, .height = 1.4},
               .align = TextAlign::center});
}

Widget DialogCardColumn(Widgets children, double spacing) {
  return Column(std::move(children), {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                      .mainAxisSize = MainAxisSize::min,
                                      .spacing = spacing});
}

Widget DialogDangerButton(DialogDangerButtonOptions o) {
  // Must be read before onPressed is moved into the Pressable below, since a moved-from
  // std::function has no specified content. It picks both colours: without a handler the text is
  // white at about half opacity (0x80) and the pill red at 40% (0x66).
  const bool enabled = static_cast<bool>(o.onPressed);
  Widget text = Text(std::move(o.text),
                     {.style = {.size = 15.0,
                                .weight = FontWeight::semiBold,
                                .color = enabled ? Colors::white : Color::argb(0x80FFFFFF)},
                      .maxLines = 1,
                      .align = TextAlign::center,
                      .upperCase = true,
                      .scaleDown = true});
  // The focus radius of 23 is half the height of 46, which matches the round ends of the stadium
  // shape; change the two together.
  return Pressable(
      {.key = std::move(o.key),
       .onPressed = std::move(o.onPressed),
       .focusRadius = 23,
       .label = std::move(o.label),
       .child = Container(
           {.height = 46.0,
            .padding = EdgeInsets::symmetric(18, 0),
            .decoration = BoxDecoration{.color = enabled ? kDangerColor : Color::argb(0x66E53935),
                                        .stadium = true},
            .alignment = Alignment::center(),
            .child = std::move(text)})});
}

Widget DialogQuietButton(Key key, std::string label, std::function<void()> onPressed,
                         bool autofocus) {
  return Pressable({.key = std::move(key),
                    .onPressed = std::move(onPressed),
                    .focusRadius = 18,
                    .autofocus = autofocus,
                    .child = Padding(EdgeInsets::symmetric(16, 10),
                                     Text(std::move(label),
                                          {.style = {.size = 14.0, .color = app_colors::bodyText},
                                           .align = TextAlign::center}))});
}

// Only nullopt selects the default key; an empty string would be used as the key itself. The
// answer must be callable, because the press runs it without a check.
Widget DialogCancelButton(std::function<void(bool)> answer, std::string label, bool autofocus,
                          const std::optional<std::string>& key) {
  return DialogQuietButton(
      Key(key.value_or(kConfirmDialogCancelKey)), std::move(label),
      [answer = std::move(answer)] { answer(false); }, autofocus);
}

}  // namespace quelvo

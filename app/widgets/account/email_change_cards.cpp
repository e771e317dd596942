/*
 * Draws the pieces of the e-mail change page: tinted notice cards, round step badges, the step row
 * and the resend wait bar. toneColor turns a tone into one accent, from which InfoCard derives its
 * fill, border and icon colours, and CardText gives the cards, the stepper and the wait bar a
 * common text style. The current step and the time left come in as arguments, so progress shows
 * only when the page builds these widgets again with new values.
 */
#include "widgets/account/email_change_cards.h"

#include <algorithm>

#include "widgets/account/account_page_frame.h"
#include "widgets/animation.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/icon_mark.h"

namespace quelvo::email_change {

// Puts one blank between bullets and none at the ends: a count of 3 gives five characters, and 0
// or a negative count gives an empty string.
std::string bullets(int64_t count) {
  std::string out;
  for (int64_t i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += "\u2022";
  }
  return out;
}

// Neutral breaks out to the last return, so every path gives a colour, even a value outside the
// enum.
Color toneColor(CardTone tone) {
  switch (tone) {
    case CardTone::error:
      return kDangerColor;
    case CardTone::ok:
      return kOkColor;
    case CardTone::neutral:
      break;
  }
  return kBadgeColor;
}

Widget CardText(const std::string& text, Color color, double size, Key key) {
  return Text(text, {.key = std::move(key),
                     .style = {.family = std::string("Raleway"), .size = size, .color = color}});
}

// Uses one accent at three strengths: 0.12 for the fill, 0.2 behind the icon and 0.45 for the
// border. Expanded gives the text the width left beside the icon, so a long notice wraps inside
// the card.
Widget InfoCard(CardTone tone, IconData icon, const std::string& text, Key key) {
  const Color accent = toneColor(tone);
  Widget mark = IconMark(32, {.color = accent.withAlpha(0.2), .circle = true},
                         Icon(icon, {.size = 18, .color = accent}));
  return Container(
      {.key = std::move(key),
       .width = kContentWidth,
       .padding = EdgeInsets::all(14),
       .decoration = BoxDecoration{.color = accent.withAlpha(0.12),
                                   .border = {1, accent.withAlpha(0.45)},
                                   .radius = BorderRadius::circular(16)},
       .child = Row({mark, Expanded(CardText(text, Colors::white, 14))}, {.spacing = 12})});
}

Widget BadgeCircle(IconData icon, Color color) {
  return IconMark(72, {.color = color, .circle = true},
                  Icon(icon, {.size = 36, .color = Colors::white}));
}

// easeOutBack overshoots, so the badge grows from 0.7 to slightly above full size before it
// settles at 1.
Widget Badge(IconData icon, bool ok) {
  if (!ok) return BadgeCircle(icon, kBadgeColor);
  return TweenBuilder({.key = Key("email-change-badge-ok"),
                       .begin = kBadgeInFrom,
                       .end = 1,
                       .duration = kBadgeInDuration,
                       .curve = Curves::easeOutBack,
                       .builder = [icon](BuildContext&, double scale) {
                         return Transform({.scale = scale, .child = BadgeCircle(icon, kOkColor)});
                       }});
}

// With three labels and current 1, the first circle is green with a check, the second is
// highlighted and shows 2, and the third is hollow and shows 3. A current equal to the number of
// labels checks them all.
Widget Stepper(const std::vector<std::string>& labels, int current) {
  Widgets items;
  for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
    const bool complete = i < current;
    const bool active = i == current;
    // Covers the complete and the waiting step only; the active one takes kBadgeColor where the
    // circle is built.
    const Color fill = complete ? kOkColor : Colors::transparent;
    const Color edge = complete ? kOkColor
                       : active ? Colors::white
                                : kEmailChangeMuted.withAlpha(0.35);
    Widget mark =
        complete ? Icon(Icons::check, {.size = 16, .color = Colors::white})
                 : CardText(std::to_string(i + 1), active ? Colors::white : kEmailChangeMuted, 13);
    Widget circle = Container({.width = 28.0,
                               .height = 28.0,
                               .decoration = BoxDecoration{.color = active ? kBadgeColor : fill,
                                                           .border = {2, edge},
                                                           .circle = true},
                               .alignment = Alignment::center(),
                               .child = mark});
    // The connector goes in ahead of its circle, so there is none before the first. It is lit once
    // the step on its right is reached, the active one included.
    if (i > 0) {
      const bool lit = i <= current;
      items.push_back(Expanded(
          Container({.height = 2.0, .color = lit ? kOkColor : kEmailChangeMuted.withAlpha(0.25)})));
    }
    items.push_back(
        Column({circle, CardText(labels[i], active ? Colors::white : kEmailChangeMuted, 11)},
               {.mainAxisSize = MainAxisSize::min, .spacing = 4}));
  }
  return SizedBox({.key = Key("email-change-stepper"),
                   .width = kContentWidth,
                   .child = Row(std::move(items), {.spacing = 6})});
}

// The filled width is the share of the wait still left: 15 of 60 gives 0.25, or 80 of the 320 wide
// bar. A total below 1 gives an empty bar instead of a division by zero, and the clamp holds a
// negative rest or one above the total within the bar.
Widget ResendWait(const std::string& text, int64_t left, int64_t total) {
  double part = total < 1 ? 0.0 : static_cast<double>(left) / static_cast<double>(total);
  part = std::clamp(part, 0.0, 1.0);
  return Container({.key = Key("email-change-resend-wait"),
                    .width = kContentWidth,
                    .height = 48.0,
                    .decoration = BoxDecoration{.color = Colors::white.withAlpha(0.06),
                                                .radius = BorderRadius::circular(24)},
                    .clip = true,
                    .child = Stack({Container({.width = kContentWidth * part,
                                               .height = 48.0,
                                               .color = kBadgeColor.withAlpha(0.35)}),
                                    PositionedFill(Center(CardText(text, Colors::white, 14)))})});
}

// Adds no styling of its own; the button's fixed width of 320 matches kContentWidth, so it lines
// up with the cards.
Widget OutlinePill(Key key, const std::string& label, std::function<void()> onPressed) {
  return PlainOutlinedButton(std::move(key), label, std::move(onPressed));
}

}  // namespace quelvo::email_change

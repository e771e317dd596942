/*
 * Builds the shared look of the split exit warnings from small pieces that hold no state.
 * WarningCard assembles a whole card out of the icon, close button and pill button here, while
 * other views use the pieces singly. Whether a button is enabled follows from its callback alone,
 * so callers disable one by passing an empty function. perExitImpressions draws nothing itself; it
 * only wraps finished content for reporting.
 */
#include "widgets/split/split_exit_parts.h"

#include "widgets/buttons/brand_colors.h"
#include "widgets/buttons/card_close_button.h"
#include "widgets/buttons/pressable.h"
#include "widgets/icon_mark.h"
#include "widgets/notice_impression.h"

namespace quelvo::split_exit_parts {

TextStyle titleStyle(double size) {
  return {.size = size, .weight = FontWeight::semiBold, .color = Colors::white};
}

TextStyle bodyStyle(double size, Color color) { return {.size = size, .color = color}; }

BoxDecoration warningSurface(double radius) {
  return BoxDecoration{.color = kCardFill,
                       .border = BorderSide{.width = 1, .color = kAmber.withAlpha(0.45)},
                       .radius = BorderRadius::circular(radius)};
}

// The key is the same for every warning, so two of them on one screen share it; only the size is
// up to the caller.
Widget CloseButton(std::function<void()> onPressed, double size) {
  return CardCloseButton(
      {.onPressed = std::move(onPressed), .size = size, .buttonKey = Key("split-exit-dismiss")});
}

// Takes its parts by value and moves the key and callbacks out of them as it goes, so each of
// those can be used only once here. The icon is a reference and has to live until the call
// returns.
Widget WarningCard(WarningCardParts p) {
  const bool compact = p.compact;
  Widgets texts{Text(p.title, {.style = titleStyle(),
                               .maxLines = 2,
                               .overflow = TextOverflow::ellipsis,
                               .align = compact ? TextAlign::center : TextAlign::start})};
  // The body is optional, and a compact card drops it even when the caller passes one.
  if (!compact && p.body) {
    texts.push_back(
        Text(*p.body, {.style = bodyStyle(), .maxLines = 3, .overflow = TextOverflow::ellipsis}));
  }
  // The texts are expanded, so they take the width left between the icon and the close button, and
  // long titles end in an ellipsis instead of pushing the button out.
  Widget head = Row(
      {RoundIcon(p.icon),
       Expanded(Column(std::move(texts), {.crossAxisAlignment = compact ? CrossAxisAlignment::center
                                                                        : CrossAxisAlignment::start,
                                          .mainAxisSize = MainAxisSize::min,
                                          .spacing = 4})),
       CloseButton(std::move(p.onDismiss), 32)},
      {.mainAxisAlignment = compact ? MainAxisAlignment::center : MainAxisAlignment::start,
       .crossAxisAlignment = compact ? CrossAxisAlignment::center : CrossAxisAlignment::start,
       .spacing = 12});
  Widget open = SizedBox(
      {.width = p.openWidth,
       .child = PillButton(std::move(p.openKey), p.openLabel, std::move(p.onOpen), true, 44)});
  // The column stretches its children, so the open button is wrapped in Center to keep its own
  // width instead of filling the card.
  return Container(
      {.key = std::move(p.key),
       .padding = EdgeInsets::all(compact ? 12 : 16),
       .decoration = warningSurface(),
       .child = Column({head, Center(open)}, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min,
                                              .spacing = compact ? 8.0 : 14.0})});
}

Widget RoundIcon(const IconData& icon) {
  return IconMark(40, {.color = kAmber.withAlpha(0.18), .circle = true},
                  Icon(icon, {.size = 22, .color = kAmber}));
}

// Has three looks: gradient with white text when primary and enabled, amber outline when only
// enabled, grey outline without a callback. A disabled primary button therefore looks just like a
// disabled secondary one.
Widget PillButton(Key key, const std::string& label, std::function<void()> onPressed, bool primary,
                  double height) {
  // Read before the callback is moved into Pressable below, because the moved-from function no
  // longer tells whether there was one.
  const bool enabled = static_cast<bool>(onPressed);
  BoxDecoration look{.stadium = true};
  Color text = kDisabled;
  if (primary && enabled) {
    look.gradient = brand::gradient();
    text = Colors::white;
  } else {
    look.border = BorderSide{.width = 1, .color = enabled ? kAmber.withAlpha(0.6) : kDisabled};
    if (enabled) text = kAmberText;
  }
  // The label stays on one line and is scaled down when too long, so the height holds in every
  // language.
  Widget face = Container(
      {.height = height,
       .padding = EdgeInsets::symmetric(14, 0),
       .decoration = look,
       .alignment = Alignment::center(),
       .child = Text(label, {.style = {.size = 14, .weight = FontWeight::semiBold, .color = text},
                             .maxLines = 1,
                             .align = TextAlign::center,
                             .scaleDown = true})});
  // Half the height matches the round ends of the pill: 22 for a height of 44.
  return Pressable({.key = std::move(key),
                    .onPressed = std::move(onPressed),
                    .focusRadius = height / 2,
                    .label = label,
                    .child = face});
}

Widget AccentTextButton(Key key, const std::string& label, std::function<void()> onPressed) {
  // Chosen before the callback is moved away in the next statement.
  const Color color = onPressed ? kAmberText : kDisabled;
  return Pressable({.key = std::move(key),
                    .onPressed = std::move(onPressed),
                    .focusRadius = 8,
                    .label = label,
                    .child = Padding(EdgeInsets::symmetric(4, 6),
                                     Text(label, {.style = {.size = 13,
                                                            .weight = FontWeight::semiBold,
                                                            .color = color,
                                                            .underline = true}}))});
}

// Each pass makes the content so far the child of a new impression. For exits A and B the result
// is B around A around the content. An empty list returns the content unwrapped, and null entries
// are skipped.
Widget perExitImpressions(Widget content, const std::string& reason,
                          const ActiveServiceList& exits) {
  for (const auto& exit : exits) {
    if (!exit) continue;
    // The old content is moved into the new wrapper before the assignment puts the wrapper in its
    // place. The service id stands in as identity when the exit has no split exit status.
    content = NoticeImpression({.key = Key(reason + "-" + exit->id),
                                .reason = reason,
                                .severity = "warning",
                                .presentation = "banner",
                                .serviceId = exit->id,
                                .identity = exit->splitExit ? exit->splitExit->via : exit->id,
                                .child = std::move(content)});
  }
  return content;
}

}  // namespace quelvo::split_exit_parts

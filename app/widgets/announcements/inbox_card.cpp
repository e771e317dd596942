/*
 * Builds the card from one options value and keeps no state of its own: the look, the busy state
 * and the hidden mode come from the caller, and presses go back through its two callbacks. The
 * text helpers turn the entry's body and time into the shown strings, and the key helper names the
 * hide button and the spinner that replaces it. While the entry is busy neither the card nor its
 * button reacts, so a second action can't be started from the same card.
 */
#include "widgets/announcements/inbox_card.h"

#include <utility>

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "widgets/announcements/inbox_icons.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/controls.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/tv/tv_focus.h"

namespace quelvo {
namespace {

constexpr double kInboxCardRadius = 16;
constexpr Color kInboxCardDot = Color::argb(0xFF34C759);

// The spinner takes over the button's key and label, so a lookup by key finds the control in both
// states, and a screen reader still hears its name but as a disabled button.
Widget inboxCardHideButton(const InboxCardOptions& o) {
  const std::string key = inboxCardHideKey(o.entry, o.hiddenMode);
  const std::string label = tr(o.hiddenMode ? "inbox_restore" : "inbox_hide");
  if (o.busy) {
    return Semantics({.role = SemanticsRole::button,
                      .label = label,
                      .enabled = false,
                      .child = SizedBox(
                          40, 40, Center(Spinner({.key = Key(key), .thickness = 2, .size = 16})))});
  }
  return IconButton({.key = Key(key),
                     .icon = o.hiddenMode ? app_icons::restore : Icons::close,
                     .onPressed = o.onHide,
                     .tooltip = label,
                     .foreground = app_colors::noticeMuted});
}

}  // namespace

// Works byte by byte, which leaves UTF-8 text intact because the marks and line breaks are all
// ASCII. Marks go wherever they stand, also inside a word: "# Sale\r\nsnake_case" becomes "Sale
// snakecase", with two blanks because "\r" and "\n" are each replaced.
std::string inboxCardPreview(const std::string& body) {
  std::string out;
  out.reserve(body.size());
  for (char c : body) {
    if (c == '#' || c == '*' || c == '`' || c == '_') continue;
    out.push_back(c == '\n' || c == '\r' ? ' ' : c);
  }
  // A body of marks and blanks alone yields an empty preview. Without this check substr would get
  // npos as its start and throw. Line breaks needn't be in the trim set, as the loop has already
  // made them blanks.
  const auto b = out.find_first_not_of(" \t\f\v");
  if (b == std::string::npos) return {};
  const auto e = out.find_last_not_of(" \t\f\v");
  return out.substr(b, e - b + 1);
}

// Date and time are formatted apart and joined by a fixed comma, so the date comes first in every
// language. The card passes no time zone and relies on the empty default.
std::string inboxCardWhen(InboxTime time, const std::string& language,
                          const std::string& timeZone) {
  return formatDateTimeSkeleton(time, "MMMd", language, timeZone) + ", " +
         formatDateTimeSkeleton(time, "Hm", language, timeZone);
}

std::string inboxCardHideKey(const InboxEntry& entry, bool hiddenMode) {
  return std::string("inbox-") + (hiddenMode ? "restore" : "hide") + "-" + entry.identity();
}

Widget InboxCard(InboxCardOptions o) {
  const bool unread = o.entry.isUnread();
  Widgets titleRow = {
      Expanded(Text(o.entry.title(),
                    {.style = {.size = 15,
                               .weight = unread ? FontWeight::bold : FontWeight::regular,
                               .color = Colors::white},
                     .maxLines = 2,
                     .overflow = TextOverflow::ellipsis})),
      inboxCardHideButton(o)};
  // The dot goes in after the hide button, so it ends the row, and a read entry leaves no gap for
  // it. Being unread also sets the bold title and the accent border.
  if (unread) {
    titleRow.push_back(
        Container({.width = 8,
                   .height = 8,
                   .decoration = BoxDecoration{.color = kInboxCardDot, .circle = true}}));
  }
  Widget content = Row(
      {Container(
           {.width = 40,
            .height = 40,
            .decoration =
                BoxDecoration{.color = brand::muted, .radius = BorderRadius::circular(12)},
            .child = Center(Icon(inboxEntryIcon(o.entry), {.size = 22, .color = Colors::white}))}),
       SizedBox(12, 0),
       Expanded(Column(
           {Row(std::move(titleRow)),
            Text(inboxCardPreview(o.entry.body()),
                 {.style = {.size = 13, .color = app_colors::noticeMuted},
                  .maxLines = 2,
                  .overflow = TextOverflow::ellipsis}),
            SizedBox(0, 6),
            Text(inboxCardWhen(o.entry.time(), Translations::language()),
                 {.style = {.size = 12, .color = app_colors::noticeMuted}})},
           {.crossAxisAlignment = CrossAxisAlignment::start, .mainAxisSize = MainAxisSize::min}))},
      {.crossAxisAlignment = CrossAxisAlignment::start});
  Widget card = Container(
      {.padding = EdgeInsets::all(14),
       .decoration =
           BoxDecoration{.color = app_colors::noticeTile,
                         .border = {.width = unread ? 1.5 : 0,
                                    .color = unread ? app_colors::accent : Colors::transparent},
                         .radius = BorderRadius::circular(kInboxCardRadius)},
       .child = content});
  const std::string identity = o.entry.identity();
  // The key comes from the entry's identity and not its place in the list, so a card can be
  // matched to its entry when the order changes. The press and the tap both get an empty function
  // while busy; changing just one would leave the other way in open.
  return Semantics(
      {.key = Key("inbox-card-" + identity),
       .role = SemanticsRole::group,
       .label = o.entry.title(),
       // The card opens its entry: a screen reader can press it as the pointer taps it.
       .onPress = o.busy ? std::function<void()>() : o.onTap,
       .child = MakeTvFocusRing(
           GestureDetector({.onTap = o.busy ? std::function<void()>() : o.onTap, .child = card}),
           kInboxCardRadius)});
}

}  // namespace quelvo

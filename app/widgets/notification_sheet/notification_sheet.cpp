/*
 * Draws the notice sheet and wires its buttons to closing and acting. AnnouncementSheet lays out
 * an announcement's date, title, text and buttons, and puts them in the frame made by
 * NotificationSheet. The buttons share the look of notificationSheetButton and the open flag from
 * the options. A tap first checks that its state is still alive; the action buttons then pop the
 * sheet and run their callback, while the call to action leaves the closing to announcementAct.
 */
#include "widgets/notification_sheet/notification_sheet.h"

#include <utility>

#include "localization/locale_format.h"
#include "localization/translations.h"
#include "models/lenient_text.h"
#include "widgets/announcements/inbox_icons.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/buttons/brand_colors.h"
#include "widgets/controls.h"
#include "widgets/inherited.h"
#include "widgets/notification_sheet/notice_sheets.h"
#include "widgets/pop_once.h"
#include "widgets/scroll.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

// Declared ahead because the widget's base names its state as a template argument, while the
// state's base in turn needs the widget.
class AnnouncementSheetState;

class AnnouncementSheetWidget : public StatefulOf<AnnouncementSheetWidget, AnnouncementSheetState> {
 public:
  AnnouncementSheetOptions o;
  std::string typeName() const override { return "AnnouncementSheet"; }
};

constexpr double kNotificationSheetRadius = 24;
constexpr double kNotificationSheetButtonHeight = 50;
constexpr double kNotificationSheetMaxWidth = 640;

// The label goes in twice: as the visible text, which shrinks to stay on one line, and as the
// button's own label option.
Widget notificationSheetButton(const std::string& label, Key key, bool primary,
                               std::function<void()> onTap) {
  Widget text = Text(label, {.style = {.size = 15,
                                       .weight = FontWeight::semiBold,
                                       .color = primary ? Colors::white : app_colors::accent},
                             .maxLines = 1,
                             .scaleDown = true});
  ButtonOptions o{.key = std::move(key),
                  .label = label,
                  .child = std::move(text),
                  .onPressed = std::move(onTap),
                  .height = kNotificationSheetButtonHeight,
                  .expand = true,
                  .radius = BorderRadius::circular(14)};
  // The accent colour fills a primary button under white text; otherwise it colours the text and
  // foreground of an outlined one.
  if (primary) {
    o.background = app_colors::accent;
    return FilledButton(std::move(o));
  }
  o.foreground = app_colors::accent;
  return OutlinedButton(std::move(o));
}

class AnnouncementSheetState : public State<AnnouncementSheetWidget> {
 public:
  Widget build(BuildContext& context) override {
    const AnnouncementSheetOptions& o = widget().o;
    const Announcement& a = o.announcement;
    // The tap handlers keep this pointer after build returns, so each one must test alive before
    // using it.
    BuildContext* at = &context;
    Widgets rows;
    rows.push_back(Row(
        {Icon(inboxIconFor(a.kind), {.size = 22, .color = app_colors::accent}), SizedBox(8, 0),
         Expanded(Text(noticeSheetDate(a.published, Translations::language()),
                       {.style = {.size = 13, .color = app_colors::noticeMuted}, .maxLines = 1}))},
        {.crossAxisAlignment = CrossAxisAlignment::center}));
    rows.push_back(SizedBox(0, 12));
    rows.push_back(
        Text(a.title,
             {.style = {
                  .size = 20, .weight = FontWeight::bold, .color = Colors::white, .height = 1.3}}));
    rows.push_back(SizedBox(0, 10));
    rows.push_back(Text(a.body, {.style = {.size = 15, .color = Colors::white, .height = 1.5}}));

    // Needs both a callback and a label with visible text: a label of blanks gives no button.
    if (!trimText(o.actionLabel).empty() && o.action) {
      // The handler holds copies, not the reference o, because a rebuild may replace the widget
      // that o points into.
      const std::shared_ptr<bool> open = o.open;
      const NoticeSheetTap action = o.action;
      const Alive alive = this->alive();
      rows.push_back(SizedBox(0, 24));
      rows.push_back(notificationSheetButton(o.actionLabel, Key("notice-sheet-action"), true,
                                             [at, open, action, alive] {
                                               if (!alive) return;
                                               // The pop comes before the action. If the action
                                               // opened a page first, the pop would hit that page
                                               // instead of the sheet. The action receives alive as
                                               // well, since the sheet's context may end at any
                                               // time after the pop.
                                               popOnce(*at, open);
                                               action(at, alive);
                                             }));
    }
    for (size_t i = 0; i < o.actions.size(); ++i) {
      // The first button stands 24 below what precedes it and later ones 10 apart, so three
      // actions get gaps of 24, 10 and 10. The first is also the filled one.
      rows.push_back(SizedBox(0, i == 0 ? 24 : 10));
      rows.push_back(NoticeActionButton(o.actions[i], i == 0, o.open));
    }
    // Given actions take the place of the announcement's own call to action, so this button
    // appears only when the list is empty.
    if (o.actions.empty() && a.hasAction()) {
      const std::shared_ptr<bool> open = o.open;
      const Alive alive = this->alive();
      rows.push_back(SizedBox(0, 24));
      // Captures the whole announcement by value, as the spawned task may outlive this build.
      // There is no pop here: announcementAct closes the sheet itself, for a web link only after
      // the launch has been tried.
      rows.push_back(
          notificationSheetButton(a.ctaLabel, Key("notice-sheet-cta"), true, [at, open, alive, a] {
            if (!alive) return;
            spawn(announcementAct(at, alive, a, open), "announcement call to action");
          }));
    }
    return Semantics(
        {.key = Key("notification-sheet"),
         .role = SemanticsRole::group,
         .label = a.title,
         .child = NotificationSheet(Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min}))});
  }
};

// A state of its own gives the button its own context and liveness, so it also works in content
// other than AnnouncementSheet.
class NoticeActionButtonState;

class NoticeActionButtonWidget
    : public StatefulOf<NoticeActionButtonWidget, NoticeActionButtonState> {
 public:
  NoticeSheetAction action;
  bool primary = false;
  std::shared_ptr<bool> open;
  std::string typeName() const override { return "NoticeActionButton"; }
};

class NoticeActionButtonState : public State<NoticeActionButtonWidget> {
 public:
  Widget build(BuildContext& context) override {
    const NoticeActionButtonWidget& w = widget();
    BuildContext* at = &context;
    // Copied out of the widget so that the handler does not depend on the widget still being there
    // when the tap comes.
    const auto onTap = w.action.onTap;
    const std::shared_ptr<bool> open = w.open;
    const Alive alive = this->alive();
    return notificationSheetButton(w.action.label, Key(w.action.key), w.primary,
                                   [at, onTap, open, alive] {
                                     if (!alive) return;
                                     popOnce(*at, open);
                                     // An action without a callback is allowed; its button just
                                     // closes the sheet.
                                     if (onTap) onTap(at, alive);
                                   });
  }
};

}  // namespace

Widget AnnouncementSheet(AnnouncementSheetOptions options) {
  return widgetWithOptions<AnnouncementSheetWidget>(std::move(options));
}

Widget NoticeActionButton(NoticeSheetAction action, bool primary, std::shared_ptr<bool> open) {
  auto w = std::make_shared<NoticeActionButtonWidget>();
  // Built before the action is moved from. The prefix keeps this key apart from the inner
  // button's: an action key "retry" gives "notice-action-button:retry" here and "retry" inside.
  w->key = Key("notice-action-button:" + action.key);
  w->action = std::move(action);
  w->primary = primary;
  w->open = std::move(open);
  return w;
}

Widget NotificationSheet(Widget content) {
  // The function receives no context, so a Builder supplies the one needed to read the window size
  // and insets.
  return Builder([content](BuildContext& context) {
    const MediaData& media = mediaOf(context);
    Widget handle = Center(
        Container({.width = 44,
                   .height = 4,
                   .decoration = BoxDecoration{.color = app_colors::noticeMuted.withAlpha(0.5),
                                               .radius = BorderRadius::circular(2)}}));
    // The handle stays in place while the content scrolls. The bottom inset is added inside the
    // scroll padding, so the surface reaches the window's edge and the last row can still be
    // scrolled clear of it: an inset of 34 gives 54 below the content.
    Widget body = Column(
        {Padding(EdgeInsets::only(0, 10, 0, 6), handle),
         Flexible(ScrollView({.padding = EdgeInsets::only(20, 4, 20, 20 + media.padding.bottom),
                              .child = content,
                              .shrinkWrap = true}))},
        {.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min});
    // On a window 1000 wide and 1000 high the sheet is at most 640 wide and 900 high, centred
    // against the bottom edge. Narrower windows are filled up to their own width.
    return Align(
        {.alignment = Alignment::bottomCenter(),
         .child = ConstrainedBox(
             {.maxWidth = kNotificationSheetMaxWidth,
              .maxHeight = media.size.height * kNotificationSheetMaxHeight,
              .child = Container(
                  {.key = Key("notification-sheet-surface"),
                   .decoration =
                       BoxDecoration{.color = app_colors::noticeSurface,
                                     .border = {1, app_colors::sheetBorder.withAlpha(0.6)},
                                     .radius = BorderRadius::vertical(kNotificationSheetRadius, 0)},
                   .child = body})})});
  });
}

std::string noticeSheetDate(InboxTime time, const std::string& language,
                            const std::string& timeZone) {
  // The skeleton names the parts wanted (year, full month, day) and leaves their order and
  // punctuation to the language.
  return formatDateTimeSkeleton(time, "yMMMMd", language, timeZone);
}

}  // namespace quelvo

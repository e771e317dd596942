/*
 * Asks for the announcement that is due, shows it as a dialog on the root navigator and records
 * what the user does with it. maybeShowAnnouncementPopup runs that flow, while the widget's
 * buttons mark the announcement and then close the popup or start its action. One shared bool,
 * `open`, ties the two sides together: it starts as true, goes to the buttons through the options,
 * and goes to clearOpenWhenClosed along with the dialog's task.
 */
#include "widgets/announcements/announcement_popup.h"

#include <any>
#include <utility>

#include "localization/translations.h"
#include "services/announcements/announcements.h"
#include "services/purchase_entry.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "widgets/announcements/inbox_icons.h"
#include "widgets/announcements/upsell_alt_button.h"
#include "widgets/app_colors.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/controls.h"
#include "widgets/dialog.h"
#include "widgets/icon_mark.h"
#include "widgets/navigator.h"
#include "widgets/notification_sheet/notice_sheets.h"
#include "widgets/pop_once.h"
#include "widgets/route.h"
#include "widgets/semantics.h"
#include "widgets/text.h"
#include "widgets/widget_with_options.h"

namespace quelvo {
namespace {

constexpr double kAnnouncementPopupMaxWidth = 520;
constexpr double kAnnouncementPopupMargin = 24;

class AnnouncementPopupState;

// Carries the Widget suffix because AnnouncementPopup is already the name of the function that
// makes it; typeName reports the shorter name.
class AnnouncementPopupWidget : public StatefulOf<AnnouncementPopupWidget, AnnouncementPopupState> {
 public:
  AnnouncementPopupOptions o;
  std::string typeName() const override { return "AnnouncementPopup"; }
};

class AnnouncementPopupState : public State<AnnouncementPopupWidget> {
 public:
  Widget build(BuildContext& context) override {
    // Refers into the widget's options and serves this build only. The button handlers run later,
    // so they capture a copy of the announcement.
    const Announcement& a = widget().o.announcement;
    const std::shared_ptr<bool> open = widget().o.open;
    BuildContext* at = &context;
    // Guards the raw context pointer: the handlers return at once when the element is gone, before
    // they touch `at`.
    const Alive alive = this->alive();
    const bool action = a.hasAction();

    Widget tile =
        IconMark(38, {.color = app_colors::noticeTile, .radius = BorderRadius::circular(10)},
                 Icon(inboxIconFor(a.kind), {.size = 22, .color = app_colors::accent}));
    Widget cross = IconButton({.key = Key("announcement-popup-close"),
                               .icon = Icons::close,
                               .onPressed =
                                   [at, open, alive, a] {
                                     if (!alive) return;
                                     // The cross marks the announcement dismissed, whereas the
                                     // primary button marks it read. A tap on the barrier runs
                                     // neither handler.
                                     Announcements::markDismissed(a);
                                     popOnce(*at, open);
                                   },
                               .tooltip = tr("close"),
                               .foreground = app_colors::noticeMuted});
    // Without an action the button only acknowledges the text, so it gets the fixed label instead
    // of ctaLabel.
    const std::string primaryLabel = action ? a.ctaLabel : tr("announcements_got_it");
    Widget primary = FilledButton(
        {.key = Key("announcement-popup-primary"),
         .label = primaryLabel,
         .child =
             Text(primaryLabel,
                  {.style = {.size = 15, .weight = FontWeight::semiBold, .color = Colors::white},
                   .maxLines = 1,
                   .scaleDown = true}),
         .onPressed =
             [at, open, alive, a, action] {
               if (!alive) return;
               // Spawned rather than awaited, so a slow request does not hold the popup open.
               spawn(Announcements::markRead(a), "announcement read");
               if (action) {
                 // The popup is not popped here in this case; the action receives `open` along
                 // with the context instead.
                 spawn(announcementAct(at, alive, a, open), "announcement call to action");
               } else {
                 popOnce(*at, open);
               }
             },
         .background = app_colors::accent,
         .height = 48,
         .expand = true,
         .radius = BorderRadius::circular(14)});

    Widgets rows{
        Row({tile, Spacer(), cross}, {.crossAxisAlignment = CrossAxisAlignment::center}),
        SizedBox(0, 10),
        Text(a.title, {.style = {.size = 19, .weight = FontWeight::bold, .color = Colors::white}}),
        SizedBox(0, 8),
        Text(a.body, {.key = Key("announcement-popup-body"),
                      .style = {.size = 15, .color = Colors::white, .height = 1.4},
                      .maxLines = kAnnouncementPopupBodyLines,
                      .overflow = TextOverflow::ellipsis}),
        SizedBox(0, 20),
        primary};
    // The alternative needs both an action and a link for which upsellAltOf finds one. It gets the
    // same `open` flag as the other buttons, since it sits in the same dialog.
    if (action && upsellAltOf(a.ctaUrl)) {
      rows.push_back(SizedBox(0, 10));
      rows.push_back(MakeUpsellAltButton(a, open));
    }
    // The margin applies first and the width limit second: a 400 wide window leaves 352 for the
    // popup, while a 1000 wide one stops it at 520.
    return Center(Padding(
        EdgeInsets::symmetric(kAnnouncementPopupMargin, kAnnouncementPopupMargin),
        ConstrainedBox(
            {.maxWidth = kAnnouncementPopupMaxWidth,
             .child = Semantics(
                 {.key = Key("announcement-popup"),
                  .role = SemanticsRole::dialog,
                  .label = a.title,
                  .child = Container(
                      {.padding = EdgeInsets::all(20),
                       .decoration = BoxDecoration{.color = app_colors::noticeSurface,
                                                   .radius = BorderRadius::circular(20)},
                       .child = Column(rows, {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                              .mainAxisSize = MainAxisSize::min})})})})));
  }
};

}  // namespace

Widget AnnouncementPopup(AnnouncementPopupOptions options) {
  return widgetWithOptions<AnnouncementPopupWidget>(std::move(options));
}

Task<void> maybeShowAnnouncementPopup(std::weak_ptr<Route> over) {
  // An empty weak_ptr, the default, counts as expired and means there is no route to check. This
  // is settled before the first wait, so a route that dies during the lookup is still noticed
  // below.
  const bool guarded = !over.expired();
  auto due = Announcements::popupDue();
  const std::optional<Announcement> announcement = co_await due;
  if (!announcement) co_return;
  // The user may have left or covered the page while the lookup ran, so the route is locked and
  // tested only now; a popup that no longer fits is silently skipped.
  if (guarded) {
    const auto route = over.lock();
    if (!route || !route->isCurrent()) co_return;
  }
  // Looked up after the wait for the same reason, and without a root navigator nothing is shown.
  NavigatorState* root = navigatorOfKey(oskelNavigatorKey());
  if (root == nullptr) co_return;
  // One flag for the whole dialog; separate ones would leave the buttons unaware of a close that
  // happened by another way.
  const auto open = std::make_shared<bool>(true);
  Widget popup = AnnouncementPopup({.announcement = *announcement, .open = open});
  Task<std::optional<std::any>> showing =
      showDialog(root->context(), {.builder = [popup](BuildContext&) { return popup; },
                                   .name = "announcement-popup",
                                   .barrierDismissible = true,
                                   .barrierLabel = tr("close")});
  // Takes over the dialog's task, so awaiting it covers both the close and the handling of the
  // flag.
  Task<void> closing = clearOpenWhenClosed(std::move(showing), open);
  co_await closing;
}

}  // namespace quelvo

/*
 * Opens plain texts and announcements in a modal bottom sheet and carries out what an
 * announcement's link asks for. The text openers wrap their strings with displayAnnouncement and,
 * like the announcement openers, end in noticeSheetsShow, whose task completes once the sheet has
 * closed. One shared open flag links the route with the sheet's buttons, so that a late tap does
 * not pop another route. announcementAct starts from a button in the sheet, closes it, and goes on
 * from the root navigator when a checkout or purchase page follows.
 */
#include "widgets/notification_sheet/notice_sheets.h"

#include <any>
#include <exception>
#include <utility>

#include "services/announcements/announcements.h"
#include "services/notifications/notice_links.h"
#include "services/notifications/notice_offer.h"
#include "services/notifications/notification_seams.h"
#include "services/purchase_entry.h"
#include "services/purchase_entry_router.h"
#include "services/quelvo_outbound_links.h"
#include "services/startup/startup_seams.h"
#include "utils/navigator_ready.h"
#include "widgets/bottom_sheet.h"
#include "widgets/navigator.h"
#include "widgets/pop_once.h"

namespace quelvo {
namespace {

// The context is a borrowed pointer, to be used only while alive holds.
struct NoticeSheetsRoot {
  BuildContext* context = nullptr;
  Alive alive;
};

NoticeSheetsRoot noticeSheetsRoot() {
  if (NavigatorState* root = navigatorOfKey(oskelNavigatorKey()))
    return {&root->context(), root->alive()};
  // Without a root navigator the context is null, which callers must test before they go on.
  return {};
}

void noticeSheetsClose(BuildContext* context, const Alive& alive,
                       const std::shared_ptr<bool>& open) {
  // Liveness is tested before the context is dereferenced, because the sheet may have gone while a
  // caller was awaiting.
  if (!alive || !context) return;
  popOnce(*context, open);
}

Task<void> noticeSheetsShow(BuildContext& context, AnnouncementSheetOptions options) {
  // Taken before the options are moved into the widget, so the sheet's buttons and
  // clearOpenWhenClosed share the same flag.
  const std::shared_ptr<bool> open = options.open;
  Widget sheet = AnnouncementSheet(std::move(options));
  // The route's own background and drag handle are turned off because the sheet's content draws
  // its surface and handle itself.
  BottomSheetOptions show{.builder = [sheet](BuildContext&) { return sheet; },
                          .name = "notification-sheet",
                          .style = {.scrollControlled = true,
                                    .maxHeightFraction = kNotificationSheetMaxHeight,
                                    .showDragHandle = false,
                                    .background = Colors::transparent},
                          .barrierColor = Colors::transparent};
  Task<std::optional<std::any>> showing = showModalBottomSheet(context, std::move(show));
  Task<void> closing = clearOpenWhenClosed(std::move(showing), open);
  co_await closing;
}

Task<void> noticeSheetsStartupText(std::string title, std::string body, std::string kind,
                                   WallTime at) {
  // At start-up the navigator may not exist yet, so the text waits for it; if none comes, the
  // notice is dropped.
  NavigatorState* root = co_await navigatorWhenReady(oskelNavigatorKey());
  if (root == nullptr) co_return;
  // The order changes here: this function takes title then body, showNotificationText takes body
  // then title. Both are strings, so the compiler would not catch a swap.
  auto showing = showNotificationText(root->context(), std::move(body), std::move(title),
                                      {.at = at, .kind = std::move(kind)});
  co_await showing;
}

Task<void> noticeSheetsRequest(BuildContext* context, NoticeSheetRequest request) {
  if (context == nullptr) co_return;
  // A default WallTime stands for "no time given" and becomes an empty optional, which
  // showNotificationText replaces with the time of opening.
  auto showing = showNotificationText(
      *context, std::move(request.body), std::move(request.title),
      {.actions = std::move(request.actions),
       .at = request.time == WallTime{} ? std::nullopt : std::optional<WallTime>(request.time),
       .kind = std::move(request.kind)});
  co_await showing;
}

}  // namespace

Announcement displayAnnouncement(std::string title, std::string body, std::string kind,
                                 WallTime at) {
  Announcement a;
  a.id = 0;
  a.kind = std::move(kind);
  a.title = std::move(title);
  a.body = std::move(body);
  a.published = at;
  return a;
}

Task<void> showNotificationText(BuildContext& context, std::string body, std::string title,
                                NotificationTextArgs args) {
  const WallTime at = args.at.value_or(scheduler().wallNow());
  auto showing = noticeSheetsShow(context, {.announcement = displayAnnouncement(
                                                std::move(title), std::move(body), args.kind, at),
                                            .actions = std::move(args.actions),
                                            .actionLabel = std::move(args.actionLabel),
                                            .action = std::move(args.onAction)});
  co_await showing;
}

Task<void> openAnnouncement(BuildContext& context, Announcement announcement) {
  // Spawned rather than awaited, so the sheet need not wait for the read mark to finish.
  spawn(Announcements::markRead(announcement), "announcement read");
  std::vector<NoticeSheetAction> actions;
  // The slug has to be read before the announcement is moved into the sheet's options below.
  // Without an offer the actions stay empty, and the sheet falls back to the announcement's own
  // call to action.
  if (auto offer = noticeOfferForAnnouncement(announcement.slug))
    actions = noticeOfferActions(*offer, "announcement");
  auto showing = noticeSheetsShow(
      context, {.announcement = std::move(announcement), .actions = std::move(actions)});
  co_await showing;
}

Task<void> showAnnouncementSheet(BuildContext& context, Announcement announcement,
                                 std::vector<NoticeSheetAction> actions) {
  auto showing = noticeSheetsShow(
      context, {.announcement = std::move(announcement), .actions = std::move(actions)});
  co_await showing;
}

// Tests the link against each kind in turn: checkout, purchase entry, IP change, then web link.
// The first two return once matched, so a link that fits several kinds follows the earliest.
Task<void> announcementAct(BuildContext* context, Alive alive, Announcement announcement,
                           std::shared_ptr<bool> open) {
  // Id 0 marks a notice made by displayAnnouncement, which has no feed item to record a click on.
  if (announcement.id != 0) Announcements::markClicked(announcement);
  const std::string link = announcement.ctaUrl;

  if (isBuyMoreLink(link)) {
    noticeSheetsClose(context, alive, open);
    // The passed context belongs to the sheet that has just been closed, so the next page is
    // opened from the root navigator instead.
    const NoticeSheetsRoot root = noticeSheetsRoot();
    if (!root.alive || root.context == nullptr) co_return;
    auto resuming = openPendingCheckout(root.context, root.alive);
    co_await resuming;
    co_return;
  }

  if (auto entry = purchaseEntryFromUri(link)) {
    noticeSheetsClose(context, alive, open);
    const NoticeSheetsRoot root = noticeSheetsRoot();
    if (!root.alive || root.context == nullptr) co_return;
    auto opening = openPurchaseEntry(root.context, root.alive, *entry, "announcement", link);
    co_await opening;
    co_return;
  }

  if (auto target = changeIpLinkTarget(link)) {
    noticeSheetsClose(context, alive, open);
    auto changing = notificationSeams().openChangeIpFromLink(*target);
    const bool handled = co_await changing;
    // An unhandled IP link falls through to the web link test, with the sheet already told to
    // close. The close at the end then relies on alive and the open flag not to pop a second
    // route.
    if (handled) co_return;
  }

  // Web links only: a custom handler, mail or a local scheme never leaves the sheet.
  if (noticeLinkMayOpen(link)) {
    auto launching = launchUrl(link, LaunchMode::externalApplication);
    try {
      (void)co_await launching;
    } catch (const std::exception&) {
      // The sheet closes all the same.
    }
  }
  noticeSheetsClose(context, alive, open);
}

// The two openers treat a missing place to show differently: the start-up one waits for the
// navigator, the checkout one returns at once on a null context.
void installNoticeSheets() {
  startupSeams().showNotificationText.install(noticeSheetsStartupText);
  checkoutActionSeams().showNoticeSheet.install(noticeSheetsRequest);
}

}  // namespace quelvo

/*
 * Shows the sheet for whichever item the entry holds, and completes at once if it holds none. The
 * context is a bare pointer, so the alive token has to be tested before its use and again after a
 * wait that precedes a sheet.
 */
#include "widgets/announcements/inbox_opening.h"

#include <utility>

#include "services/announcements/announcements.h"
#include "services/notifications/notice_offer.h"
#include "services/notifications/reminder_log.h"
#include "widgets/notification_sheet/notice_sheets.h"

namespace quelvo {

Task<void> openInboxEntry(BuildContext* context, Alive alive, InboxEntry entry) {
  if (!alive || context == nullptr) co_return;
  if (const auto& a = entry.announcementItem()) {
    auto opening = openAnnouncement(*context, *a);
    co_await opening;
    co_return;
  }
  if (const auto& n = entry.notificationItem()) {
    const ServerNotification item = *n;
    // Marking is awaited before the sheet, so the page may be gone by then; the notification has
    // gone through marking even if no sheet follows.
    auto marking = ServerNotifications::markRead(item);
    co_await marking;
    if (!alive) co_return;
    if (auto offer = noticeOfferFor(item.key, item.serviceId)) {
      auto showing = showNoticeOffer(context, alive, item.created, item.body, std::move(*offer),
                                     "bell", item.title);
      co_await showing;
      co_return;
    }
    auto showing = showNotificationText(*context, item.body, item.title, {.at = item.created});
    co_await showing;
    co_return;
  }
  if (const auto& r = entry.reminderItem()) {
    // Runs beside the sheet, which therefore opens without a wait and needs no second alive test.
    spawn(ReminderLog::markRead(*r), "inbox reminder read");
    auto showing =
        showNotificationText(*context, r->body, r->title, {.at = r->firesAt, .kind = "reminder"});
    co_await showing;
  }
}

}  // namespace quelvo

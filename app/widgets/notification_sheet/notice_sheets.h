#pragma once
// Opening notices in the sheet: a plain text notice (with its buttons), a feed announcement with
// its offer, and what an announcement's call to action does.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/scheduler.h"
#include "foundation/task.h"
#include "models/announcement.h"
#include "services/checkout_action.h"
#include "widgets/notification_sheet/notification_sheet.h"

namespace quelvo {

struct NotificationTextArgs {
  std::string actionLabel;
  std::vector<NoticeSheetAction> actions;
  std::optional<WallTime> at;  // none: the time of opening
  std::string kind = "news";
  NoticeSheetTap onAction;
};

// A notice that is no feed item, as an announcement of id 0 (nothing is sent for it).
Announcement displayAnnouncement(std::string title, std::string body, std::string kind,
                                 WallTime at);

// Completes when the sheet is closed.
Task<void> showNotificationText(BuildContext& context, std::string body, std::string title,
                                NotificationTextArgs args = {});
// Marks the announcement read (not awaited) and shows it with its slug's offer, if any.
Task<void> openAnnouncement(BuildContext& context, Announcement announcement);

// An announcement as given (no read mark), with these actions in place of its call to action.
Task<void> showAnnouncementSheet(BuildContext& context, Announcement announcement,
                                 std::vector<NoticeSheetAction> actions = {});

// The call to action: resume the checkout, open the purchase page at an entry, change the IP
// address, or hand a web link to the browser; the sheet closes in every case.
Task<void> announcementAct(BuildContext* context, Alive alive, Announcement announcement,
                           std::shared_ptr<bool> open);

// The start-up's and the checkout notices' sheet openers.
void installNoticeSheets();

}  // namespace quelvo

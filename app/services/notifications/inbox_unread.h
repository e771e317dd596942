#pragma once
// The inbox's one unread total (company invitations and replies, both feeds, delivered logged
// reminders), the notifier that fires when any part of it may have changed, and the application
// badge, which this desktop does not have.
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/notifications/logged_reminder.h"

namespace quelvo {

// The company part of the total, installed by the company feature (none until then).
struct InboxBusinessSource {
  std::function<int64_t()> invitations;
  std::function<int64_t()> unreadReplies;
  std::function<const ChangeNotifier*()> notifier;
};
InboxBusinessSource& inboxBusinessSource();

int64_t inboxUnreadCount(int64_t announcements, int64_t notifications,
                         const std::vector<LoggedReminder>& reminders);
int64_t currentInboxUnread();
const ChangeNotifier& inboxUnreadListenable();

class AppBadge {
 public:
  static Task<void> assertNow();
  static Task<void> _write(int64_t count, bool force);
};

}  // namespace quelvo

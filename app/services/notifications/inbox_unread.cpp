#include "services/notifications/inbox_unread.h"

#include <array>
#include <utility>

#include "foundation/scheduler.h"
#include "services/announcements/announcements.h"
#include "services/notifications/reminder_log.h"
#include "utils/lasting_process_slot.h"

namespace quelvo {
namespace {

struct InboxUnreadMerge {
  ChangeNotifier merged;
  std::vector<Borrowed<const ChangeNotifier>> sources;
  std::vector<Subscription> subscriptions;
};

InboxUnreadMerge& inboxUnreadMerge() { return lastingProcessInstance<InboxUnreadMerge>(); }

std::vector<const ChangeNotifier*> inboxUnreadSources() {
  std::vector<const ChangeNotifier*> out = {
      &Announcements::items(),       &Announcements::unread(),       &ReminderLog::items(),
      &ServerNotifications::items(), &ServerNotifications::unread(),
  };
  const auto& business = inboxBusinessSource();
  if (business.notifier) {
    if (const ChangeNotifier* n = business.notifier()) out.push_back(n);
  }
  return out;
}

}  // namespace

InboxBusinessSource& inboxBusinessSource() { return lastingProcessInstance<InboxBusinessSource>(); }

int64_t inboxUnreadCount(int64_t announcements, int64_t notifications,
                         const std::vector<LoggedReminder>& reminders) {
  const auto now = scheduler().wallNow();
  int64_t logged = 0;
  for (const auto& r : reminders) {
    if (r.delivered(now) && !r.hidden && !r.readAt) ++logged;
  }
  return announcements + notifications + logged;
}

int64_t currentInboxUnread() {
  const auto& business = inboxBusinessSource();
  const int64_t invitations = business.invitations ? business.invitations() : 0;
  const int64_t replies = business.unreadReplies ? business.unreadReplies() : 0;
  const int64_t announcements = Announcements::unread().value();
  const int64_t notifications = ServerNotifications::unread().value();
  return invitations + replies +
         inboxUnreadCount(announcements, notifications, ReminderLog::items().value());
}

const ChangeNotifier& inboxUnreadListenable() {
  auto& merge = inboxUnreadMerge();
  // Sources are replaced when their services start over: follow the ones alive now.
  const auto sources = inboxUnreadSources();
  bool same = sources.size() == merge.sources.size();
  for (size_t i = 0; same && i < sources.size(); ++i) same = merge.sources[i].get() == sources[i];
  if (!same) {
    merge.subscriptions.clear();
    merge.sources.clear();
    for (const ChangeNotifier* source : sources) {
      merge.sources.emplace_back(source);
      merge.subscriptions.push_back(
          source->addListener([] { inboxUnreadMerge().merged.notifyListeners(); }));
    }
  }
  return merge.merged;
}

Task<void> AppBadge::assertNow() { return _write(currentInboxUnread(), true); }

Task<void> AppBadge::_write(int64_t, bool) { return readyTask(); }

}  // namespace quelvo

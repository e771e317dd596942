#pragma once
// The inbox page's merged entry: exactly one announcement, logged reminder or server
// notification, identified as "announcement:", "local:" or "push:" + its id, with the topic
// filter of the page's chips.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/task.h"
#include "models/announcement.h"
#include "services/notifications/logged_reminder.h"

namespace quelvo {

// The chips, in their order.
enum class InboxFilter { all, news, services, payment, tips };
inline constexpr InboxFilter kInboxFilters[] = {InboxFilter::all, InboxFilter::news,
                                                InboxFilter::services, InboxFilter::payment,
                                                InboxFilter::tips};

struct InboxFilterCopy {
  static std::string label(InboxFilter filter);  // the translation key
  // Exact, case-sensitive categories match their chip and all; any other (or none) all only.
  static bool matchesServerCategory(InboxFilter filter, const std::optional<std::string>& category);
};

class InboxEntry {
 public:
  static InboxEntry announcement(Announcement a);
  static InboxEntry reminder(LoggedReminder r);
  static InboxEntry notification(ServerNotification n);

  const std::optional<Announcement>& announcementItem() const { return announcement_; }
  const std::optional<LoggedReminder>& reminderItem() const { return reminder_; }
  const std::optional<ServerNotification>& notificationItem() const { return notification_; }

  std::string identity() const;
  bool isUnread() const;
  bool matches(InboxFilter filter) const;
  // Published, fired or created.
  InboxTime time() const;
  const std::string& title() const;
  const std::string& body() const;
  // The wrapped item's hide or restore: the feeds on the backend, a reminder in the log.
  Task<bool> setHidden(bool hidden) const;

 private:
  std::optional<Announcement> announcement_;
  std::optional<LoggedReminder> reminder_;
  std::optional<ServerNotification> notification_;
};

}  // namespace quelvo

#pragma once
// The two process-wide inbox feeds. `Announcements`: news and offers in the interface language,
// with read, clicked and dismissed marks and the once-per-owner popup. `ServerNotifications`:
// messages about the account's own services, read by id or by their texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "models/announcement.h"
#include "services/announcements/inbox_feed.h"
#include "services/my_api/account_request_scope.h"

namespace quelvo {

class Announcements {
 public:
  static const ValueNotifier<std::vector<Announcement>>& items();
  static const ValueNotifier<int64_t>& unread();
  static Task<void> refresh(bool force = false);
  static Task<void> restore();
  static Task<void> clear();
  static Task<void> markRead(Announcement a);
  static void markClicked(const Announcement& a);
  static void markDismissed(const Announcement& a);
  // The first unread, undismissed popup not yet offered to this owner; offered at most once.
  static Task<std::optional<Announcement>> popupDue();
  // Hides (false: restores) on the backend; true once the backend and the feed took it.
  static Task<bool> setHidden(Announcement a, bool hidden);
  static Task<bool> refreshReadState(AccountRequestScope scope);
  // "en", "ru" or "zh" from the interface language, else "en".
  static std::string _lang();

  static InboxFeed<Announcement>& _feed();
  static void resetForTest();
};

class ServerNotifications {
 public:
  static const ValueNotifier<std::vector<ServerNotification>>& items();
  static const ValueNotifier<int64_t>& unread();
  static Task<void> refresh(bool force = false);
  static Task<void> restore();
  static Task<void> clear();
  static Task<void> markRead(ServerNotification n);
  // Marks the first unread notification with these texts (both trimmed).
  static Task<void> markReadByText(std::string title, std::string body);
  static Task<bool> setHidden(ServerNotification n, bool hidden);
  static Task<bool> refreshReadState(AccountRequestScope scope);

  static InboxFeed<ServerNotification>& _feed();
  static void resetForTest();
};

}  // namespace quelvo

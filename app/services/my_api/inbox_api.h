#pragma once
// The inbox feeds: announcements and server notifications, their read, hidden and restored marks.
// None of them throws.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/announcement.h"
#include "models/inbox_read_all.h"
#include "services/my_api/data_or_failure.h"
#include "services/my_api/my_api.h"

namespace quelvo {

class InboxApi {
 public:
  // GET "/announcements?lang=": nothing unless a 200 whose "data" is an object. With a scope
  // (the strict form) the list must be an array and "unread" an integer of at least 0.
  static Task<std::optional<AnnouncementsFeed>> fetchAnnouncements(
      std::string lang, std::optional<AccountRequestScope> accountScope = std::nullopt);
  static Task<std::optional<ServerNotificationsFeed>> fetchServerNotifications(
      std::optional<AccountRequestScope> accountScope = std::nullopt);
  // POST "/announcements/<id>/<read|clicked|dismissed>": the server's unread count, or nothing.
  static Task<std::optional<int64_t>> touchAnnouncement(int64_t id, std::string action);
  // POST "/notifications/<id>/read": the server's unread count, or nothing.
  static Task<std::optional<int64_t>> markServerNotificationRead(int64_t id);
  // POST "/inbox/read-all" {}: the validated receipt, or nothing.
  static Task<std::optional<InboxReadAllReceipt>> markInboxAllRead(AccountRequestScope scope);
  // POST "/inbox/<announcement|push>/<id>/<hide|restore>": true only for a 200 under the account
  // of `revision`; id 0 or another kind sends nothing.
  static Task<bool> setInboxHidden(std::string kind, int64_t id, bool hidden, int64_t revision);
  // GET "/inbox/hidden?lang=&page=": nothing unless both lists are arrays.
  static Task<std::optional<HiddenInboxPage>> fetchHiddenInbox(int64_t revision, std::string lang,
                                                               int64_t page);
};

}  // namespace quelvo

#pragma once
// One notification settings record per account owner in the preferences, kept in step with the
// backend: a local change is stored at once and uploaded without waiting; the backend's copy is
// merged back in, except within 20 s of the owner's own pushed change.
#include <chrono>
#include <cstdint>
#include <optional>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/notifications/notification_settings.h"
#include "services/notifications/reminder_account.h"

namespace quelvo {

inline constexpr const char* kNotificationSettingsKey = "notifications.settings.v1";
inline constexpr auto kNotificationSyncQuiet = std::chrono::seconds(20);

class NotificationSettingsStore {
 public:
  // Raised by one after every successful save.
  static ValueNotifier<int64_t>& revision();

  // The owner's record, or the defaults (nothing valid stored, another owner, superseded).
  static Task<NotificationSettings> load(std::optional<ReminderAccountScope> scope = std::nullopt);
  // Stores the record for the scope's owner; with `push` also uploads it. Never fails.
  static Task<bool> save(NotificationSettings settings, bool push = true,
                         std::optional<ReminderAccountScope> scope = std::nullopt);
  // The record to use: the given one, or the backend's copy merged into it (saved, not pushed).
  // Throws NotificationSettingsFormatError when the backend's switches are not booleans.
  static Task<NotificationSettings> syncFromServer(NotificationSettings settings,
                                                   ReminderAccountScope scope);

  static void resetForTest();
};

}  // namespace quelvo

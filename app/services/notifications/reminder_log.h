#pragma once
// The inbox's memory of local reminders: one list per owner under "reminder_log_v1", published
// to the views. Every read and write runs in the owner's serial preference runner; a write the
// store does not confirm leaves the published list alone and later reads use the last confirmed
// text, so the log never shows what may not be on disk.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/notifier.h"
#include "foundation/task.h"
#include "services/notifications/logged_reminder.h"
#include "services/notifications/reminder_account.h"

namespace quelvo {

inline constexpr const char* kReminderLogKey = "reminder_log_v1";
inline constexpr auto kReminderLogKeep = std::chrono::seconds(3888000);  // 45 days
inline constexpr size_t kReminderLogMaxRows = 100;

using LoggedReminders = std::vector<LoggedReminder>;

class ReminderLog {
 public:
  // The published rows; an account change publishes an empty list.
  static const ValueNotifier<LoggedReminders>& items();
  static int64_t generation();

  static Task<void> restore(std::optional<ReminderAccountScope> scope = std::nullopt);
  static Task<void> markRead(LoggedReminder row);
  static Task<bool> setHidden(LoggedReminder row, bool hidden);
  static Task<bool> markReadSnapshot(LoggedReminders rows, LoggedReminder::Time readAt,
                                     ReminderAccountScope scope);
  static LoggedReminders applyReadSnapshot(const LoggedReminders& stored,
                                           const LoggedReminders& snapshot,
                                           LoggedReminder::Time readAt);
  // One delivered row for a reminder shown at once.
  static Task<bool> recordShown(int64_t id, ReminderCategory category, std::string title,
                                std::string body, std::string payload, ReminderAccountScope scope);
  static Task<void> clear();

  using Transform = std::function<LoggedReminders(LoggedReminders)>;
  static Task<bool> _mutate(ReminderAccountScope scope, Transform transform,
                            std::function<bool()> admitted = {}, bool preserveHistory = false);
  static bool _visible(const LoggedReminder& row);

  static void resetForTest();
};

}  // namespace quelvo

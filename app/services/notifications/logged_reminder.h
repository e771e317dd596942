#pragma once
// One reminder in the inbox's history: what was shown, when, and whether it was read or hidden.
// Stored as JSON with its times in UTC; `ownerTag` (memory only) names the owner it was read for.
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "services/notifications/notification_settings.h"

namespace quelvo {

struct LoggedReminder {
  using Time = std::chrono::system_clock::time_point;

  int64_t id = 0;
  ReminderCategory category = ReminderCategory::renewal;
  std::string title;
  std::string body;
  std::string payload = "home";
  Time firesAt{};
  std::optional<Time> readAt;
  bool hidden = false;
  std::string ownerTag;

  bool operator==(const LoggedReminder&) const = default;
  bool delivered(Time now) const { return firesAt <= now; }
  // Same id, fire time, title and body: how mutations find a stored row.
  bool sameRow(const LoggedReminder& other) const;
  nlohmann::ordered_json toJson() const;
  // Nothing for a row without an integer id, a title or a readable fire time.
  static std::optional<LoggedReminder> fromJson(const nlohmann::json& row);
};

}  // namespace quelvo

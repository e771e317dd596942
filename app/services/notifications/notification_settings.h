#pragma once
// The account's notification preferences: master switch, the tray's connection alerts, four
// reminder categories, frequency, quiet hours, the e-mail switch and whether the permission was
// asked. Two JSON forms: the local one kept on the device and the smaller one the backend keeps.
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "services/telemetry/app_action_events.h"

namespace quelvo {

enum class ReminderCategory { onboarding, checkout, renewal, reengagement };
enum class ReminderFrequency { rare, normal, frequent };

inline constexpr std::array<ReminderCategory, 4> kReminderCategories = {
    ReminderCategory::onboarding, ReminderCategory::checkout, ReminderCategory::renewal,
    ReminderCategory::reengagement};

const char* reminderCategoryName(ReminderCategory category);
std::optional<ReminderCategory> reminderCategoryNamed(const std::string& name);
const char* reminderFrequencyName(ReminderFrequency frequency);
std::optional<ReminderFrequency> reminderFrequencyNamed(const std::string& name);

// A stored or served value of the wrong type.
class NotificationSettingsFormatError : public std::runtime_error {
 public:
  explicit NotificationSettingsFormatError(const std::string& key)
      : std::runtime_error("Invalid notification setting " + key) {}
};

struct NotificationSettingsChange {
  std::optional<bool> enabled;
  std::optional<bool> connectionAlerts;
  std::optional<std::set<ReminderCategory>> categories;
  std::optional<ReminderFrequency> frequency;
  std::optional<bool> quietHours;
  std::optional<bool> permissionRequested;
  std::optional<bool> emailEnabled;
};

struct NotificationSettings {
  bool enabled = true;
  bool connectionAlerts = true;
  std::set<ReminderCategory> categories{kReminderCategories.begin(), kReminderCategories.end()};
  ReminderFrequency frequency = ReminderFrequency::normal;
  bool quietHours = true;
  int quietStartHour = 22;
  int quietEndHour = 9;
  bool permissionRequested = false;
  bool emailEnabled = true;

  bool operator==(const NotificationSettings&) const = default;

  // The quiet-hour bounds always stay.
  NotificationSettings copyWith(const NotificationSettingsChange& change) const;
  bool allows(ReminderCategory category) const;
  bool allEnabledForFree() const;
  NotificationSettings withAllEnabledForFree() const;
  // What telemetry reports of a change.
  NotificationSettingsView view() const;

  // Throws NotificationSettingsFormatError for a non-boolean under a boolean key.
  static NotificationSettings fromJson(const nlohmann::json& map);
  nlohmann::ordered_json toJson() const;
  nlohmann::ordered_json toServerJson() const;
  // The backend's values win where it has them; throws for a non-boolean master, quiet-hours or
  // e-mail switch.
  NotificationSettings mergeServerJson(const nlohmann::json& server) const;
};

}  // namespace quelvo

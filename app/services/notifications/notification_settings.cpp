/*
 * Converts the notification preferences between the in-memory struct, the device's JSON and the
 * backend's smaller JSON, with the same two name tables serving every direction. Reading a stored
 * record starts from the struct's defaults and fills in what the input holds, so a partial record
 * still gives a complete value; a merge starts from the current value instead. Hours, frequency
 * and category entries that make no sense are passed over quietly, while a wrong type under a
 * switch read by notificationBoolean throws. No state is kept here: each change comes back as a
 * new value.
 */
#include "services/notifications/notification_settings.h"

#include <algorithm>
#include <vector>

#include "utils/named_values.h"

namespace quelvo {
namespace {

// These texts are both the entries of the stored category list and the keys of the backend's
// booleans, so renaming one loses the choice in stored records and in the server's copy alike.
constexpr std::array<NamedValue<ReminderCategory>, 4> kReminderCategoryNames{{
    {ReminderCategory::onboarding, "onboarding"},
    {ReminderCategory::checkout, "checkout"},
    {ReminderCategory::renewal, "renewal"},
    {ReminderCategory::reengagement, "reengagement"},
}};

constexpr std::array<NamedValue<ReminderFrequency>, 3> kReminderFrequencyNames{{
    {ReminderFrequency::rare, "rare"},
    {ReminderFrequency::normal, "normal"},
    {ReminderFrequency::frequent, "frequent"},
}};

// Absent or null gives the fallback; a boolean is taken; anything else fails.
bool notificationBoolean(const nlohmann::json& map, const char* key, bool fallback) {
  const auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw NotificationSettingsFormatError(key);
  return it->get<bool>();
}

// A bad hour does not throw as a bad boolean does: "9", 9.5, -1 and 24 all give the fallback,
// while 0 and 23 are kept.
int notificationHour(const nlohmann::json& map, const char* key, int fallback) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_number_integer()) return fallback;
  const int64_t hour = it->get<int64_t>();
  return hour >= 0 && hour <= 23 ? static_cast<int>(hour) : fallback;
}

// Empty means "no usable frequency" for every cause, which lets each caller choose its own
// substitute: fromJson takes normal, mergeServerJson keeps the current one.
std::optional<ReminderFrequency> notificationFrequency(const nlohmann::json& map) {
  const auto it = map.find("frequency");
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return reminderFrequencyNamed(it->get<std::string>());
}

}  // namespace

const char* reminderCategoryName(ReminderCategory category) {
  return nameIn(kReminderCategoryNames, category, "onboarding");
}

std::optional<ReminderCategory> reminderCategoryNamed(const std::string& name) {
  return valueNamedIn(kReminderCategoryNames, name);
}

const char* reminderFrequencyName(ReminderFrequency frequency) {
  return nameIn(kReminderFrequencyNames, frequency, "normal");
}

std::optional<ReminderFrequency> reminderFrequencyNamed(const std::string& name) {
  return valueNamedIn(kReminderFrequencyNames, name);
}

// An unset optional keeps the current value, so "switch off" and "leave alone" stay distinct. A
// set that is present but empty does clear all the categories.
NotificationSettings NotificationSettings::copyWith(const NotificationSettingsChange& c) const {
  NotificationSettings next = *this;
  if (c.enabled) next.enabled = *c.enabled;
  if (c.connectionAlerts) next.connectionAlerts = *c.connectionAlerts;
  if (c.categories) next.categories = *c.categories;
  if (c.frequency) next.frequency = *c.frequency;
  if (c.quietHours) next.quietHours = *c.quietHours;
  if (c.permissionRequested) next.permissionRequested = *c.permissionRequested;
  if (c.emailEnabled) next.emailEnabled = *c.emailEnabled;
  return next;
}

// The master switch wins over the set without emptying it, so switching it on again brings back
// the earlier choice of categories.
bool NotificationSettings::allows(ReminderCategory category) const {
  return enabled && categories.count(category) > 0;
}

// A set holds no duplicates, so four entries can only be the four categories and comparing sizes
// is enough. Connection alerts, quiet hours and frequency do not count.
bool NotificationSettings::allEnabledForFree() const {
  return enabled && emailEnabled && categories.size() == kReminderCategories.size();
}

NotificationSettings NotificationSettings::withAllEnabledForFree() const {
  return copyWith({.enabled = true,
                   .categories = std::set<ReminderCategory>(kReminderCategories.begin(),
                                                            kReminderCategories.end()),
                   .emailEnabled = true});
}

NotificationSettingsView NotificationSettings::view() const {
  NotificationSettingsView v;
  v.enabled = enabled;
  for (ReminderCategory c : categories) v.categories.insert(reminderCategoryName(c));
  v.frequency = reminderFrequencyName(frequency);
  v.quietHours = quietHours;
  return v;
}

NotificationSettings NotificationSettings::fromJson(const nlohmann::json& map) {
  NotificationSettings s;
  if (!map.is_object()) return s;
  const auto categories = map.find("categories");
  if (categories != map.end() && categories->is_array()) {
    // A present array replaces the full default set even when it is empty, so "no categories"
    // survives a reload; a missing or non-array value keeps all four. For example ["renewal", 7]
    // gives renewal alone.
    s.categories.clear();
    for (const auto& entry : *categories) {
      if (!entry.is_string()) continue;
      if (auto c = reminderCategoryNamed(entry.get<std::string>())) s.categories.insert(*c);
    }
  }
  s.frequency = notificationFrequency(map).value_or(ReminderFrequency::normal);
  s.enabled = notificationBoolean(map, "enabled", true);
  s.connectionAlerts = notificationBoolean(map, "connection_alerts", true);
  s.quietHours = notificationBoolean(map, "quiet_hours", true);
  s.emailEnabled = notificationBoolean(map, "email_enabled", true);
  s.quietStartHour = notificationHour(map, "quiet_start_hour", 22);
  s.quietEndHour = notificationHour(map, "quiet_end_hour", 9);
  s.permissionRequested = notificationBoolean(map, "permission_requested", false);
  return s;
}

nlohmann::ordered_json NotificationSettings::toJson() const {
  std::vector<std::string> names;
  for (ReminderCategory c : categories) names.emplace_back(reminderCategoryName(c));
  // The set iterates in enum order; sorting stores the names alphabetically (checkout, onboarding,
  // reengagement, renewal), whatever the order of the enum.
  std::sort(names.begin(), names.end());
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["enabled"] = enabled;
  out["connection_alerts"] = connectionAlerts;
  out["categories"] = names;
  out["frequency"] = reminderFrequencyName(frequency);
  out["quiet_hours"] = quietHours;
  out["quiet_start_hour"] = quietStartHour;
  out["quiet_end_hour"] = quietEndHour;
  out["permission_requested"] = permissionRequested;
  out["email_enabled"] = emailEnabled;
  return out;
}

nlohmann::ordered_json NotificationSettings::toServerJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["enabled"] = enabled;
  // Each category is written out, false included, so the backend also learns of one that was
  // switched off. Connection alerts, the quiet-hour bounds and the permission flag are left out
  // and stay on the device.
  for (ReminderCategory c : kReminderCategories)
    out[reminderCategoryName(c)] = categories.count(c) > 0;
  out["frequency"] = reminderFrequencyName(frequency);
  out["quiet_hours"] = quietHours;
  out["email_enabled"] = emailEnabled;
  return out;
}

NotificationSettings NotificationSettings::mergeServerJson(const nlohmann::json& server) const {
  // Starting from the current value carries over the fields that the backend's form does not have.
  NotificationSettings next = *this;
  if (!server.is_object()) return next;
  for (ReminderCategory c : kReminderCategories) {
    const auto it = server.find(reminderCategoryName(c));
    // A missing or non-boolean category leaves the current choice alone; only the three switches
    // further down throw.
    if (it == server.end() || !it->is_boolean()) continue;
    if (it->get<bool>()) {
      next.categories.insert(c);
    } else {
      next.categories.erase(c);
    }
  }
  if (auto f = notificationFrequency(server)) next.frequency = *f;
  // The current value is the fallback here, not the default, so an absent or null switch changes
  // nothing.
  next.enabled = notificationBoolean(server, "enabled", enabled);
  next.quietHours = notificationBoolean(server, "quiet_hours", quietHours);
  next.emailEnabled = notificationBoolean(server, "email_enabled", emailEnabled);
  return next;
}

}  // namespace quelvo

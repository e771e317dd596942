// The notification settings (stored, and the backend's answer merged over them) and the inbox's
// stored reminder rows: any JSON reads or fails with the settings' format error, the quiet hours
// stay hours, and what is read writes back to the same settings and rows.
#include <string>

#include "foundation/json_util.h"
#include "fuzz_input.h"
#include "services/notifications/logged_reminder.h"
#include "services/notifications/notification_settings.h"

using namespace quelvo;

namespace {

void checkSettings(const NotificationSettings& s) {
  FUZZ_CHECK(s.quietStartHour >= 0 && s.quietStartHour <= 23);
  FUZZ_CHECK(s.quietEndHour >= 0 && s.quietEndHour <= 23);
  const nlohmann::json written = nlohmann::json::parse(s.toJson().dump());
  FUZZ_CHECK(NotificationSettings::fromJson(written) == s);
  const nlohmann::json sent = nlohmann::json::parse(s.toServerJson().dump());
  const NotificationSettings merged = NotificationSettings().mergeServerJson(sent);
  FUZZ_CHECK(merged.categories == s.categories && merged.enabled == s.enabled &&
             merged.frequency == s.frequency && merged.quietHours == s.quietHours &&
             merged.emailEnabled == s.emailEnabled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json value = parseJsonBounded(fuzz::text(data, size));
  if (value.is_discarded()) return 0;

  try {
    checkSettings(NotificationSettings::fromJson(value));
  } catch (const NotificationSettingsFormatError&) {
  }
  try {
    checkSettings(NotificationSettings().mergeServerJson(value));
  } catch (const NotificationSettingsFormatError&) {
  }

  const nlohmann::json rows = value.is_array() ? value : nlohmann::json::array({value});
  for (const auto& row : rows) {
    const auto reminder = LoggedReminder::fromJson(row);
    if (!reminder) continue;
    FUZZ_CHECK(!reminder->title.empty());
    const auto again = LoggedReminder::fromJson(nlohmann::json::parse(reminder->toJson().dump()));
    FUZZ_CHECK(again && again->id == reminder->id && again->title == reminder->title &&
               again->body == reminder->body && again->payload == reminder->payload &&
               again->category == reminder->category && again->hidden == reminder->hidden &&
               again->readAt.has_value() == reminder->readAt.has_value());
  }
  return 0;
}

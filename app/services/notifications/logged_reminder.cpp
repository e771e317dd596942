/*
 * Turns an inbox row into JSON and back, and tells whether two rows are the same reminder. Reading
 * is lenient: a row is refused only without a usable id, title or fire time, and other fields fall
 * back to the struct's defaults. The owner tag is neither written nor read, so it is empty after
 * fromJson.
 */
#include "services/notifications/logged_reminder.h"

#include <glib.h>

#include "foundation/json_util.h"
#include "services/notifications/notice_text.h"

namespace quelvo {
// Read and hidden states are left out, so a row is still found after either has changed.
bool LoggedReminder::sameRow(const LoggedReminder& other) const {
  return id == other.id && firesAt == other.firesAt && title == other.title && body == other.body;
}

nlohmann::ordered_json LoggedReminder::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["category"] = reminderCategoryName(category);
  out["title"] = title;
  out["body"] = body;
  out["payload"] = payload;
  out["fires_at"] = isoUtc(firesAt);
  out["read_at"] = readAt ? nlohmann::ordered_json(isoUtc(*readAt)) : nlohmann::ordered_json();
  out["hidden"] = hidden;
  return out;
}

std::optional<LoggedReminder> LoggedReminder::fromJson(const nlohmann::json& row) {
  if (!row.is_object()) return std::nullopt;
  const nlohmann::json* id = jsonMember(row, "id");
  // The id must be a JSON integer: 12 is taken, 12.0 and "12" are not.
  if (id == nullptr || !id->is_number_integer()) return std::nullopt;
  const nlohmann::json* title = jsonMember(row, "title");
  const std::string trimmed = title ? noticeTrim(jsonText(*title)) : std::string();
  if (trimmed.empty()) return std::nullopt;
  const nlohmann::json* fires = jsonMember(row, "fires_at");
  const auto firesAt = fires ? parseLenientDate(jsonText(*fires)) : std::nullopt;
  if (!firesAt) return std::nullopt;
  LoggedReminder r;
  r.id = id->get<int64_t>();
  r.title = trimmed;
  r.firesAt = firesAt->time;
  if (const nlohmann::json* c = jsonMember(row, "category"); c && c->is_string())
    r.category = reminderCategoryNamed(c->get<std::string>()).value_or(ReminderCategory::renewal);
  if (const nlohmann::json* b = jsonMember(row, "body")) r.body = jsonText(*b);
  // A missing or null payload keeps the default "home".
  if (const nlohmann::json* p = jsonMember(row, "payload"); p && !p->is_null())
    r.payload = jsonText(*p);
  if (const nlohmann::json* read = jsonMember(row, "read_at")) {
    if (auto at = parseLenientDate(jsonText(*read))) r.readAt = at->time;
  }
  // Only a JSON true hides the row; 1 or "true" leaves it visible.
  if (const nlohmann::json* h = jsonMember(row, "hidden"))
    r.hidden = h->is_boolean() && h->get<bool>();
  return r;
}

}  // namespace quelvo

/*
 * Turns inbox rows into typed records and back into the rows kept in the cache, so one reader has
 * to accept both forms. Small helpers in the unnamed namespace look up a key and decide which JSON
 * types count, and the two fromJson methods build on them: one on the strict string helpers, the
 * other on the text form of whatever value is there. A row that fails a basic check yields no
 * record, while an unusable optional field falls back to a default. Times leave through isoUtc and
 * return through parseLenientDate, so a change to either format affects rows already cached.
 */
#include "models/announcement.h"

#include "foundation/json_util.h"
#include "localization/ascii_trim.h"

namespace quelvo {
namespace {

// A JSON string, else nothing.
std::optional<std::string> announcementString(const nlohmann::json& row, const char* key) {
  const nlohmann::json* v = jsonMember(row, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// A missing key, a non-string, an empty string and an unreadable date all end as nothing, so the
// caller alone picks the fallback.
std::optional<InboxTime> announcementStringDate(const nlohmann::json& row, const char* key) {
  const auto text = announcementString(row, key);
  if (!text || text->empty()) return std::nullopt;
  const auto parsed = parseLenientDate(*text);
  if (!parsed) return std::nullopt;
  return parsed->time;
}

// Any value's text form, else nothing for a missing key.
std::optional<std::string> announcementAnyText(const nlohmann::json& row, const char* key) {
  const nlohmann::json* v = jsonMember(row, key);
  if (v == nullptr) return std::nullopt;
  return jsonText(*v);
}

// Only the JSON literal true counts; 1 or "true" reads as false.
bool announcementTrue(const nlohmann::json& row, const char* key) {
  const nlohmann::json* v = jsonMember(row, key);
  return v != nullptr && v->is_boolean() && v->get<bool>();
}

bool announcementIntegerId(const nlohmann::json& row, int64_t& id) {
  const nlohmann::json* v = jsonMember(row, "id");
  if (v == nullptr || !v->is_number_integer()) return false;
  // Without this check an id above INT64_MAX would wrap to a negative number in the conversion
  // below. On failure `id` is left untouched.
  if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX)) return false;
  id = v->get<int64_t>();
  return true;
}

}  // namespace

bool Announcement::hasAction() const {
  return !trimAsciiCText(ctaLabel).empty() && !trimAsciiCText(ctaUrl).empty();
}

// The outer optional says whether to change the read time, the inner one what to set. An empty
// outer value keeps readAt, while an outer value holding an empty inner one clears it, making the
// record unread again.
Announcement Announcement::copyWith(std::optional<std::optional<InboxTime>> newReadAt,
                                    std::optional<bool> newDismissed) const {
  Announcement out = *this;
  if (newReadAt) out.readAt = *newReadAt;
  if (newDismissed) out.dismissed = *newDismissed;
  return out;
}

nlohmann::ordered_json Announcement::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["slug"] = slug;
  out["kind"] = kind;
  out["importance"] = importance;
  out["popup"] = popup;
  out["title"] = title;
  out["body"] = body;
  out["published_at"] = isoUtc(published);
  out["cta_label"] = ctaLabel;
  out["cta_url"] = ctaUrl;
  out["read_at"] = readAt ? nlohmann::ordered_json(isoUtc(*readAt)) : nlohmann::ordered_json();
  out["dismissed"] = dismissed;
  return out;
}

std::optional<Announcement> Announcement::fromJson(const nlohmann::json& row, InboxTime now) {
  if (!row.is_object()) return std::nullopt;
  Announcement a;
  if (!announcementIntegerId(row, a.id)) return std::nullopt;
  // Trimming comes before the emptiness test, so a title of blanks alone drops the row.
  a.title = trimAsciiCText(announcementString(row, "title").value_or(""));
  if (a.title.empty()) return std::nullopt;
  a.slug = announcementString(row, "slug").value_or("");
  // An empty kind counts as missing and leaves the default "news"; the importance below works the
  // same way with "normal".
  if (auto kind = announcementString(row, "kind"); kind && !kind->empty()) a.kind = *kind;
  if (auto imp = announcementString(row, "importance"); imp && !imp->empty()) a.importance = *imp;
  a.popup = announcementTrue(row, "popup");
  a.body = announcementString(row, "body").value_or("");
  // The substituted time becomes part of the record, so toJson writes it out and a later read of
  // that row returns it rather than a newer `now`.
  a.published = announcementStringDate(row, "published_at").value_or(now);
  a.ctaLabel = announcementString(row, "cta_label").value_or("");
  a.ctaUrl = announcementString(row, "cta_url").value_or("");
  a.readAt = announcementStringDate(row, "read_at");
  a.dismissed = announcementTrue(row, "dismissed");
  return a;
}

// The second argument is accepted and ignored, because this record has no dismissed state; it
// gives both record types the same call shape.
ServerNotification ServerNotification::copyWith(std::optional<std::optional<InboxTime>> newReadAt,
                                                std::optional<bool>) const {
  ServerNotification out = *this;
  if (newReadAt) out.readAt = *newReadAt;
  return out;
}

nlohmann::ordered_json ServerNotification::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["service_id"] = serviceId ? nlohmann::ordered_json(*serviceId) : nlohmann::ordered_json();
  out["key"] = key;
  out["title"] = title;
  out["body"] = body;
  out["payload"] = payload;
  out["category"] = category;
  out["created_at"] = isoUtc(created);
  // The key is left out while unread, where an announcement writes null.
  if (readAt) out["read_at"] = isoUtc(*readAt);
  return out;
}

std::optional<ServerNotification> ServerNotification::fromJson(const nlohmann::json& row,
                                                               InboxTime) {
  if (!row.is_object()) return std::nullopt;
  ServerNotification n;
  if (!announcementIntegerId(row, n.id)) return std::nullopt;
  n.title = trimAsciiCText(announcementAnyText(row, "title").value_or(""));
  if (n.title.empty()) return std::nullopt;
  const auto created = announcementAnyText(row, "created_at");
  const auto createdAt = created ? parseLenientDate(*created) : std::nullopt;
  // There is no substitute time here: a notification without a readable creation time is dropped.
  if (!createdAt) return std::nullopt;
  n.created = createdAt->time;
  // A null service id is how the cache row writes "none".
  if (const nlohmann::json* s = jsonMember(row, "service_id"); s && !s->is_null())
    n.serviceId = jsonText(*s);
  n.key = announcementAnyText(row, "key").value_or("");
  n.body = announcementAnyText(row, "body").value_or("");
  n.payload = announcementAnyText(row, "payload").value_or("");
  n.category = announcementAnyText(row, "category").value_or("");
  if (const auto read = announcementAnyText(row, "read_at")) {
    // An unreadable read time leaves the notification unread but does not discard it.
    if (auto at = parseLenientDate(*read)) n.readAt = at->time;
  }
  return n;
}

}  // namespace quelvo

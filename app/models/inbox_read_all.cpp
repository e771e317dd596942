/*
 * Turns the backend's mark-all-read answer into a receipt, or into nothing at the first check that
 * fails. fromJson tests the version, then the time stamp, then the two through-ids and the two
 * unread counts, so a caller holding a receipt needs no further checks. The ids arrive as decimal
 * text and the counts as JSON integers, and each kind has its own strict reader.
 */
#include "models/inbox_read_all.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo {
namespace {

constexpr size_t kReadAllMaxTimeLength = 64;
constexpr int64_t kReadAllMaxCount = 2147483647;

bool readAllEndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Float and text counts are refused, so 3 passes while 3.0 and "3" do not.
std::optional<int64_t> readAllCount(const nlohmann::json& data, const char* key) {
  const nlohmann::json* v = jsonMember(data, key);
  if (v == nullptr || !v->is_number_integer()) return std::nullopt;
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    // Compared while still unsigned: a value above INT64_MAX would turn negative in the cast.
    if (u > uint64_t(kReadAllMaxCount)) return std::nullopt;
    return int64_t(u);
  }
  const int64_t n = v->get<int64_t>();
  if (n < 0 || n > kReadAllMaxCount) return std::nullopt;
  return n;
}

}  // namespace

std::optional<int64_t> InboxReadAllReceipt::_id(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  if (text.empty() || text.size() > 19) return std::nullopt;
  // Each id has one spelling: "0" passes, "007" does not.
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + uint64_t(c - '0');  // 19 digits fit in 64 unsigned bits
  }
  // Nineteen digits can still exceed the signed range: 9223372036854775808 is refused here, one
  // less is accepted.
  if (n > uint64_t(INT64_MAX)) return std::nullopt;
  return int64_t(n);
}

std::optional<InboxReadAllReceipt> InboxReadAllReceipt::fromJson(const nlohmann::json& data) {
  if (!data.is_object()) return std::nullopt;
  const nlohmann::json* version = jsonMember(data, "version");
  if (version == nullptr || !version->is_number_integer() || version->get<int64_t>() != 1)
    return std::nullopt;
  const nlohmann::json* readAt = jsonMember(data, "read_at");
  if (readAt == nullptr || !readAt->is_string()) return std::nullopt;
  const std::string& at = readAt->get_ref<const std::string&>();
  if (at.size() > kReadAllMaxTimeLength) return std::nullopt;
  // Only UTC spellings pass; "+02:00" is refused even though it names an exact instant.
  if (!readAllEndsWith(at, "Z") && !readAllEndsWith(at, "+00:00")) return std::nullopt;
  const auto parsed = parseLenientDate(at);
  if (!parsed || !parsed->hasZone) return std::nullopt;
  InboxReadAllReceipt r;
  r.readAt = at;
  const nlohmann::json* aId = jsonMember(data, "announcement_through_id");
  const nlohmann::json* nId = jsonMember(data, "notification_through_id");
  const auto a = aId ? _id(*aId) : std::nullopt;
  const auto n = nId ? _id(*nId) : std::nullopt;
  const auto aUnread = readAllCount(data, "announcement_unread");
  const auto nUnread = readAllCount(data, "notification_unread");
  // A 0 is a valid id or count, so the test is for presence and not for a non-zero value.
  if (!a || !n || !aUnread || !nUnread) return std::nullopt;
  r.announcementThroughId = *a;
  r.notificationThroughId = *n;
  r.announcementUnread = *aUnread;
  r.notificationUnread = *nUnread;
  return r;
}

}  // namespace quelvo

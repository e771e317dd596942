/*
 * Pins down how inbox records are read from JSON and written back, without a backend or a
 * signed-in account. The announcement reader accepts few value types, the notification reader
 * turns other values into text, and the mark-all receipt is refused as a whole over one bad field.
 * Most checks alter one field of a good record, so a failure points at a single rule.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "models/announcement.h"
#include "models/inbox_read_all.h"

namespace quelvo::testing {
namespace {

// A fixed reading time, so the fallback for an unreadable publishing date can be compared exactly.
const InboxTime kRecordsNow = std::chrono::system_clock::time_point(std::chrono::hours(500000));

TEST(InboxRecords, AnnouncementReaderKeepsOnlyStringTextsAndIntegerIds) {
  struct Case {
    const char* name;
    nlohmann::json row;
    bool kept;
  };
  // Titles are trimmed before the check for emptiness, so " Hello " passes and two blanks do not.
  // The text "1" and the number 1.5 are both refused as ids.
  const std::vector<Case> cases = {
      {"plain", {{"id", 1}, {"title", " Hello "}}, true},
      {"string id", {{"id", "1"}, {"title", "Hello"}}, false},
      {"empty title", {{"id", 1}, {"title", "  "}}, false},
      {"number title", {{"id", 1}, {"title", 42}}, false},
      {"fractional id", {{"id", 1.5}, {"title", "Hello"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Announcement::fromJson(c.row, kRecordsNow).has_value(), c.kept) << c.name;
  }
  // Apart from id and title, a bad field costs just its own value: the empty kind becomes "news",
  // the text "true" leaves popup off, the number 5 gives an empty body, and the missing importance
  // becomes "normal".
  const auto a = Announcement::fromJson({{"id", 7},
                                         {"title", " Hi "},
                                         {"kind", ""},
                                         {"popup", "true"},
                                         {"published_at", "soon"},
                                         {"body", 5},
                                         {"read_at", "2026-03-05T14:07:00Z"}},
                                        kRecordsNow);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->title, "Hi");
  EXPECT_EQ(a->kind, "news");
  EXPECT_EQ(a->importance, "normal");
  EXPECT_FALSE(a->popup);
  EXPECT_EQ(a->body, "");
  EXPECT_EQ(a->published, kRecordsNow);  // unreadable: the moment of reading
  EXPECT_EQ(a->readAt, parseLenientDate("2026-03-05T14:07:00Z")->time);
}

TEST(InboxRecords, ServerReaderTakesTheTextOfAnyValue) {
  // The date has a blank where the T usually stands and is still read.
  const auto n = ServerNotification::fromJson(
      {{"id", 3}, {"title", 42}, {"service_id", 77}, {"created_at", "2026-03-05 14:07:00Z"}});
  ASSERT_TRUE(n);
  EXPECT_EQ(n->title, "42");
  EXPECT_EQ(n->serviceId, "77");
  EXPECT_FALSE(n->readAt);
  // The creation date is required: if it is missing or unreadable there is no record. An
  // announcement would fall back to the reading time instead.
  EXPECT_FALSE(ServerNotification::fromJson({{"id", 3}, {"title", "t"}}));
  EXPECT_FALSE(
      ServerNotification::fromJson({{"id", 3}, {"title", "t"}, {"created_at", "yesterday"}}));
}

TEST(InboxRecords, CacheRowsReadBackToTheSameRecord) {
  Announcement a;
  a.id = 9;
  a.title = "T";
  // The 250 ms show that the written form keeps milliseconds; otherwise the record read back would
  // differ.
  a.published = parseLenientDate("2026-03-05T14:07:00.250Z")->time;
  const auto row = a.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : row.items()) keys.push_back(k);
  // The comparison includes the order. A default nlohmann::json would list its keys
  // alphabetically, so toJson has to return a type that keeps insertion order.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "slug", "kind", "importance", "popup", "title",
                                            "body", "published_at", "cta_label", "cta_url",
                                            "read_at", "dismissed"}));
  EXPECT_EQ(row["published_at"], "2026-03-05T14:07:00.250Z");
  EXPECT_TRUE(row["read_at"].is_null());
  // Goes through text and back, so the written null for read_at must be read as unset for the
  // records to be equal.
  EXPECT_EQ(Announcement::fromJson(nlohmann::json::parse(row.dump()), kRecordsNow), a);

  ServerNotification n;
  n.id = 4;
  n.title = "N";
  // Blanks around a body must survive the round trip, although titles are trimmed.
  n.body = " keeps blanks ";
  n.created = a.published;
  n.readAt = a.published;
  const auto nrow = n.toJson();
  EXPECT_TRUE(nrow["service_id"].is_null());
  EXPECT_EQ(ServerNotification::fromJson(nlohmann::json::parse(nrow.dump())), n);
}

// Notification_unread sits at 2147483647, the highest count accepted; the cases below go one
// higher.
nlohmann::json inboxValidReceipt() {
  return {{"version", 1},
          {"read_at", "2026-03-05T14:07:00.123Z"},
          {"announcement_through_id", "12"},
          {"notification_through_id", "0"},
          {"announcement_unread", 0},
          {"notification_unread", 2147483647}};
}

TEST(InboxRecords, ReceiptHoldsEveryRuleOrIsRefused) {
  EXPECT_TRUE(InboxReadAllReceipt::fromJson(inboxValidReceipt()));
  struct Case {
    const char* key;
    nlohmann::json value;
    bool valid;
  };
  // Z and +00:00 both count as UTC, while another offset or none is refused. Ids must be text
  // without sign or leading zero, up to 9223372036854775807, and one more is refused. Counts and
  // version must be numbers, not text.
  const std::vector<Case> cases = {
      {"read_at", "2026-03-05T14:07:00+00:00", true},
      {"read_at", "2026-03-05T14:07:00+01:00", false},
      {"read_at", "2026-03-05T14:07:00", false},
      {"read_at", "not a time Z", false},
      {"read_at", std::string(60, '0') + "T00Z", false},
      {"announcement_through_id", "012", false},
      {"announcement_through_id", 12, false},
      {"announcement_through_id", "9223372036854775807", true},
      {"announcement_through_id", "9223372036854775808", false},
      {"notification_through_id", "-1", false},
      {"announcement_unread", 2147483648LL, false},
      {"announcement_unread", -1, false},
      {"notification_unread", "3", false},
      {"version", 2, false},
      {"version", "1", false},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so faults do not add up.
    nlohmann::json data = inboxValidReceipt();
    data[c.key] = c.value;
    EXPECT_EQ(InboxReadAllReceipt::fromJson(data).has_value(), c.valid)
        << c.key << " = " << c.value.dump();
  }
  // A missing field is refused like a wrong one, and so is data that is not an object.
  nlohmann::json missing = inboxValidReceipt();
  missing.erase("notification_unread");
  EXPECT_FALSE(InboxReadAllReceipt::fromJson(missing));
  EXPECT_FALSE(InboxReadAllReceipt::fromJson(nlohmann::json::array()));
}

}  // namespace
}  // namespace quelvo::testing

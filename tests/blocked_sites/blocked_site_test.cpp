// Reading blocked-site events and fetching them from the daemon, and the age texts of the page.
#include <gtest/gtest.h>

#include "blocked_sites/blocked_sites_fixture.h"
#include "localization/translations.h"
#include "pages/settings/blocked_sites_page.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

// Between them the two records leave out a rule, a count and a seq, so the defaults are checked
// along with the fields that are present.
TEST(BlockedSiteRecord, ReadsTheFieldsByTheirRules) {
  // A fractional seq is cut, not rounded: 7.9 has to come out as 7, where rounding would give 8.
  const auto site = BlockedSite::fromJson({{"seq", 7.9},
                                           {"at", "2026-01-01T10:00:00Z"},
                                           {"host", "ads.example.com"},
                                           {"page", "true"},
                                           {"source", "company"}});
  ASSERT_TRUE(site);
  EXPECT_EQ(site->seq, 7);
  EXPECT_EQ(site->rule, "ads.example.com");  // no rule: the host
  EXPECT_FALSE(site->page);                  // only the JSON true is a block page
  EXPECT_EQ(site->count, 1);
  EXPECT_EQ(site->source, "company");
  EXPECT_TRUE(
      BlockedSite::fromJson({{"at", "2026-01-01T10:00:00Z"}, {"host", "a"}, {"page", true}})->page);
}

// Each case puts a second event behind a good one, so the list's size tells the outcomes apart: 0
// means a wrongly typed number emptied the whole list, 1 that just the second event was dropped, 2
// that both were read.
TEST(BlockedSiteRecord, ABadNumberEmptiesTheListAndABadEventIsSkipped) {
  const json good = {{"seq", 1}, {"at", "2026-01-01T10:00:00Z"}, {"host", "a.example"}};
  struct Case {
    const char* name;
    json extra;  // the second event
    size_t expected;
  };
  // Where system_clock counts 64-bit nanoseconds, its range is roughly the years 1677 to 2262. The
  // years 1012 and 9999 in the two clock cases lie outside it and would overflow if converted
  // unchecked.
  const std::vector<Case> cases = {
      {"port as text",
       {{"seq", 2}, {"at", "2026-01-01T10:00:00Z"}, {"host", "b"}, {"port", "443"}},
       0},
      {"seq as text", {{"seq", "2"}, {"at", "2026-01-01T10:00:00Z"}, {"host", "b"}}, 0},
      {"count as text", {{"at", "2026-01-01T10:00:00Z"}, {"host", "b"}, {"count", "3"}}, 0},
      {"no host", {{"seq", 2}, {"at", "2026-01-01T10:00:00Z"}}, 1},
      {"empty host", {{"seq", 2}, {"at", "2026-01-01T10:00:00Z"}, {"host", ""}}, 1},
      {"unreadable time", {{"seq", 2}, {"at", "yesterday"}, {"host", "b"}}, 1},
      {"time before the clock's start", {{"seq", 2}, {"at", "1012-12-23"}, {"host", "l"}}, 1},
      {"time beyond the clock's end",
       {{"seq", 2}, {"at", "9999-12-31T23:59:59Z"}, {"host", "l"}},
       1},
      {"not an object", json::array({1}), 1},
      {"null numbers are absent",
       {{"seq", nullptr},
        {"at", "2026-01-01T10:00:00Z"},
        {"host", "b"},
        {"port", nullptr},
        {"count", nullptr}},
       2},
      {"a second good one", {{"seq", 2}, {"at", "2026-01-01T10:00:00Z"}, {"host", "b"}}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockedSite::listFromJson(json::array({good, c.extra}).dump()).size(), c.expected)
        << c.name;
  }
  // Text that is not a list of events gives an empty list and must not throw: nothing at all, an
  // object around the list, and JSON that breaks off.
  EXPECT_TRUE(BlockedSite::listFromJson("").empty());
  EXPECT_TRUE(BlockedSite::listFromJson("{\"events\": []}").empty());
  EXPECT_TRUE(BlockedSite::listFromJson("[{\"host\":").empty());
  // The 200 nested arrays are well-formed JSON, so it is the depth or the content that yields
  // nothing here, not a syntax error.
  EXPECT_TRUE(BlockedSite::listFromJson(std::string(200, '[') + std::string(200, ']')).empty());
}

TEST(BlockedSiteAges, MinutesHoursThenTheDate) {
  Translations::ensureLoaded();
  // One time is taken and passed to every call, so each age is an exact difference and does not
  // grow while the test runs.
  const auto now = std::chrono::system_clock::now();
  using namespace std::chrono;
  EXPECT_EQ(blockedSiteAgo(now - seconds(59), now), tr("blocked_sites_just_now"));
  // A time five minutes ahead has a negative age, which must read as "just now".
  EXPECT_EQ(blockedSiteAgo(now + minutes(5), now), tr("blocked_sites_just_now"));
  EXPECT_EQ(blockedSiteAgo(now - minutes(5), now), trArgs("blocked_sites_minutes_ago", {"5"}));
  // Hours are whole hours with the rest dropped: 61 minutes give 1.
  EXPECT_EQ(blockedSiteAgo(now - minutes(61), now), trArgs("blocked_sites_hours_ago", {"1"}));
  // The date depends on when the test runs, so its shape is checked instead of its exact text.
  const std::string date = blockedSiteAgo(now - hours(25), now);
  EXPECT_NE(date.find(", "), std::string::npos) << date;  // "d MMM, HH:mm"
  EXPECT_EQ(date.find("ago"), std::string::npos) << date;
  // Times at the clock's ends give the date or "just now", never a wrapped-round age.
  const auto oldest = blockedSiteAgo(system_clock::time_point::min(), now);
  // Subtracting the clock's minimum from now exceeds the largest duration, so the age cannot come
  // from a plain subtraction.
  EXPECT_EQ(oldest.find("ago"), std::string::npos) << oldest;
  EXPECT_EQ(blockedSiteAgo(system_clock::time_point::max(), now), tr("blocked_sites_just_now"));
}

class SplitBlockedSitesTest : public BlockedSitesTest {};

TEST_F(SplitBlockedSitesTest, ListsAskWithAnEmptyObjectAndOnlyADaemonClearSendsClear) {
  block(1, "ads.example.com");
  const auto sites = valueOf(SplitBlockedSites::fetch());
  ASSERT_EQ(sites.size(), 1u);
  EXPECT_EQ(sites[0].host, "ads.example.com");
  EXPECT_EQ(SplitBlockedSites::lastAvailability(), "available");
  await(SplitBlockedSites::clear());
  EXPECT_TRUE(daemon->blockedEvents().empty());
  // The list holds the parameters of every call so far, so equality proves that the fetch sent {}
  // and the clear sent its flag, in that order and with nothing in between.
  EXPECT_EQ(blockedCalls(), (std::vector<json>{json::object(), json::object({{"clear", true}})}));

  // With the notification history available, clearing hides that history instead.
  blockedNoticeSeams().availability.setValue("available");
  // A coroutine lambda reads its captures through the closure object. A static needs no capture,
  // so the counter stays valid however long the task runs; it is set to 0 separately because it
  // survives a repeated run.
  static int hidden;
  hidden = 0;
  blockedNoticeSeams().clear.replace([]() -> Task<void> {
    ++hidden;
    co_return;
  });
  await(SplitBlockedSites::clear());
  EXPECT_EQ(hidden, 1);
  // Still the two earlier calls: this clear did not reach the daemon.
  EXPECT_EQ(blockedCalls().size(), 2u);
}

TEST_F(SplitBlockedSitesTest, AnythingButAnEventsArrayIsUnavailable) {
  const std::vector<fakes::DaemonAnswer> answers = {
      fakes::DaemonAnswer::error("unknown_method", "no such method"),
      fakes::DaemonAnswer::ok({{"events", "none"}}),
      fakes::DaemonAnswer::ok(json::array()),
  };
  // valueOf reads through get(), which rethrows a task's error, so the fetch itself has to turn
  // each of these answers into an empty list.
  for (const auto& a : answers) {
    daemon->on(kBlockedEventsMethod, a);
    EXPECT_TRUE(valueOf(SplitBlockedSites::fetch()).empty());
    EXPECT_EQ(SplitBlockedSites::lastAvailability(), "unavailable");
  }
  daemon->on(kBlockedEventsMethod, fakes::DaemonAnswer::error("x", "y"));
  // Unlike a fetch, a failed clear must reach its caller. The task is kept so that await can
  // finish it first and get() can then throw the stored error.
  auto clearing = SplitBlockedSites::clear();
  await(clearing);
  EXPECT_THROW(clearing.get(), std::runtime_error);
}

TEST_F(SplitBlockedSitesTest, NotificationsFollowTheOlderUnscopedFlag) {
  EXPECT_TRUE(valueOf(SplitBlockedSites::notificationsOn()));
  await(SplitBlockedSites::setNotifications(false));
  EXPECT_FALSE(valueOf(SplitBlockedSites::notificationsOn()));
  // Reading the preference by its key shows where setNotifications stored the value, which a round
  // trip through notificationsOn could not.
  EXPECT_EQ(prefs().getBool(kSplitBlockNotifyKey), std::optional<bool>(false));
}

}  // namespace
}  // namespace quelvo::testing

/*
 * Exercises hiding and restoring of inbox announcements against a fake backend, then the hidden
 * list and the filters that show an entry. The fixture signs in, seeds rows and refreshes, since
 * the feed's values are filled by a refresh and not by the seeding. Tests then call the feed,
 * await its task and compare the listed ids, the unread count and the requests the backend
 * recorded. The last test builds its entries by hand and needs neither account nor backend.
 */
#include <gtest/gtest.h>

#include "inbox_fixture.h"
#include "services/announcements/inbox_entry.h"
#include "services/my_api/inbox_api.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Each test starts with announcement 1 unread and announcement 2 read, so the unread count begins
// at 1 and the list at {1, 2}.
class InboxHidingTest : public InboxTest {
 protected:
  void SetUp() override {
    InboxTest::SetUp();
    signIn("acc-1");
    seedAnnouncements("acc-1", {fakes::inboxAnnouncementRow(1, "Unread", isoAgo(10s)),
                                fakes::inboxAnnouncementRow(2, "Read", isoAgo(20s), true)});
    // The rows exist just in the backend until this refresh; without it listedWith would find
    // nothing.
    await(Announcements::refresh());
  }
  // Returns a copy, so the caller can go on using an entry after it has left the list. A missing
  // id marks the test failed but does not stop it: the caller gets a default Announcement and
  // later checks may fail as well.
  Announcement listedWith(int64_t id) {
    for (const auto& a : Announcements::items().value()) {
      if (a.id == id) return a;
    }
    ADD_FAILURE() << "not listed: " << id;
    return {};
  }
  std::vector<int64_t> listedIds() {
    std::vector<int64_t> ids;
    for (const auto& a : Announcements::items().value()) ids.push_back(a.id);
    return ids;
  }
};

TEST_F(InboxHidingTest, HidingLowersTheCountOnlyForUnreadAndRestoringNeverDuplicates) {
  ASSERT_EQ(Announcements::unread().value(), 1);
  // Copied before hiding, because listedWith(1) would fail once the entry is gone and the restore
  // below still needs it.
  const Announcement unread = listedWith(1);
  // Entry 2 is read already, so hiding it leaves the count at 1; hiding unread entry 1 then brings
  // it to 0.
  EXPECT_TRUE(await(Announcements::setHidden(listedWith(2), true)));
  EXPECT_EQ(Announcements::unread().value(), 1);
  EXPECT_TRUE(await(Announcements::setHidden(unread, true)));
  EXPECT_EQ(Announcements::unread().value(), 0);
  EXPECT_TRUE(listedIds().empty());
  EXPECT_EQ(sent("POST", "/inbox/announcement/1/hide"), 1u);

  // No refresh runs between the hide and this restore, so the entry must be back in the list as
  // soon as the task ends. Entry 2 stays hidden, which is why the list is {1}.
  EXPECT_TRUE(await(Announcements::setHidden(unread, false)));
  EXPECT_EQ(Announcements::unread().value(), 1);
  // Restoring twice still reports success. A blind insert would give the list {1, 1} and a count
  // of 2.
  EXPECT_TRUE(await(Announcements::setHidden(unread, false)));  // listed already
  EXPECT_EQ(listedIds(), std::vector<int64_t>{1});
  EXPECT_EQ(Announcements::unread().value(), 1);

  // Hiding forgot the throttle: the next plain refresh fetches.
  const size_t fetches = sent("GET", "/announcements");
  await(Announcements::refresh());
  // Compared with the number taken just before, because the refresh in SetUp has already sent a
  // GET.
  EXPECT_EQ(sent("GET", "/announcements"), fetches + 1);
}

TEST_F(InboxHidingTest, ARefusalOrA201LeavesTheFeedAndIdZeroSendsNothing) {
  // A 201 arrives as a successful answer, yet setHidden must not take it as a confirmed hide: it
  // gives false, and list and count stay as they were.
  backend->on("POST", "/inbox/announcement/1/hide", fakes::FakeResponse::success({}, 201));
  EXPECT_FALSE(await(Announcements::setHidden(listedWith(1), true)));
  EXPECT_EQ(listedIds(), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(Announcements::unread().value(), 1);

  // From here the count of 0 at the end covers both refused calls, the one on the feed and the one
  // on the API.
  backend->clearRequests();
  // Only the id differs from a listed entry, so the id alone is the reason for the refusal.
  Announcement zero = listedWith(1);
  zero.id = 0;
  EXPECT_FALSE(await(Announcements::setHidden(zero, true)));
  // The id and the revision are usable here, which leaves the kind "local" as the reason that
  // nothing is sent.
  EXPECT_FALSE(await(InboxApi::setInboxHidden("local", 1, true, MyAPI::accountRevision().value())));
  EXPECT_EQ(backend->requestCount(), 0u);
}

TEST_F(InboxHidingTest, AHideAndItsUndoReachTheBackendInCallOrder) {
  seedNotifications("acc-1", {fakes::inboxNotificationRow(7, "N", isoAgo(5s))});
  await(ServerNotifications::refresh());
  backend->clearRequests();
  const Announcement a = listedWith(1);
  // The three tasks are started before one is awaited, so hide and undo are outstanding together
  // and their order rests on the queue, not on the test.
  auto hide = Announcements::setHidden(a, true);
  auto other = ServerNotifications::setHidden(ServerNotifications::items().value()[0], true);
  auto undo = Announcements::setHidden(a, false);
  EXPECT_TRUE(await(hide));
  EXPECT_TRUE(await(undo));
  EXPECT_TRUE(await(other));
  std::vector<std::string> order;
  // The hide of the notification is filtered out, as its place among the announcement requests is
  // not fixed by this test.
  for (const auto& r : backend->requests()) {
    if (r.path.rfind("/inbox/announcement/", 0) == 0) order.push_back(r.path);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"/inbox/announcement/1/hide",
                                             "/inbox/announcement/1/restore"}));
  EXPECT_EQ(listedIds(), (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(ServerNotifications::items().value().empty());
}

TEST_F(InboxHidingTest, TheQueueKeyNamesTheOwnerOrSignedOutTheRevision) {
  auto& feed = Announcements::_feed();
  // With an owner the revision 4 does not appear in the key, so actions of one account on one
  // entry share a key across revisions. Signed out, the revision takes the owner's place, and the
  // kind keeps equal ids of the two feeds apart.
  EXPECT_EQ(feed._queueKey("acc-1", 4, 9), "owner:acc-1:announcement:9");
  EXPECT_EQ(feed._queueKey("", 4, 9), "revision:4:announcement:9");
  EXPECT_EQ(ServerNotifications::_feed()._queueKey("", 4, 9), "revision:4:push:9");
}

TEST_F(InboxHidingTest, TheHiddenListNeedsBothArraysAndATrueHasMore) {
  const int64_t revision = MyAPI::accountRevision().value();
  {
    // The block releases the lock before the fetch; holding it across an await could block a
    // handler that takes the same mutex.
    std::lock_guard lock(inbox->mu);
    auto& owner = inbox->of("acc-1");
    for (int i = 0; i < 21; ++i)
      owner.hiddenAnnouncements.push_back(fakes::inboxAnnouncementRow(100 + i, "H", isoAgo(1s)));
  }
  // The 21 hidden rows make a page 0 of 20 with more to come and a page 1 with the one row left.
  const auto first = await(InboxApi::fetchHiddenInbox(revision, "en", 0));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->announcements.size(), 20u);
  EXPECT_TRUE(first->hasMore);
  const auto last = await(InboxApi::fetchHiddenInbox(revision, "en", 1));
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->hasMore);
  EXPECT_EQ(backend->requests("GET", "/inbox/hidden")[1].param("page"), "1");

  // Here has_more is the text "true" and not a boolean: the reply is still accepted, but it counts
  // as having no further page.
  backend->on("GET", "/inbox/hidden",
              fakes::FakeResponse::success({{"announcements", nlohmann::json::array()},
                                            {"notifications", nlohmann::json::array()},
                                            {"has_more", "true"}}));
  EXPECT_FALSE(await(InboxApi::fetchHiddenInbox(revision, "en", 0))->hasMore);
  // Without the notifications array the whole reply is refused, so the result is empty instead of
  // a half-filled page.
  backend->on("GET", "/inbox/hidden",
              fakes::FakeResponse::success({{"announcements", nlohmann::json::array()}}));
  EXPECT_FALSE(await(InboxApi::fetchHiddenInbox(revision, "en", 0)));
  EXPECT_FALSE(await(InboxApi::fetchHiddenInbox(revision - 1, "en", 0)));
}

TEST(InboxEntries, FiltersFollowKindAndCategory) {
  const auto reminder = [](ReminderCategory c) {
    return InboxEntry::reminder(LoggedReminder{.id = 41000, .category = c, .title = "r"});
  };
  // The category is passed on as written, because its case matters: "renewal" is shown under
  // services, "Renewal" just under all.
  const auto notice = [](std::string category) {
    ServerNotification n;
    n.id = 3;
    n.title = "n";
    n.category = std::move(category);
    return InboxEntry::notification(n);
  };
  Announcement promo;
  promo.id = 5;
  promo.kind = "promo";
  // all, news, services, payment, tips
  const std::vector<std::pair<InboxEntry, std::vector<bool>>> cases = {
      {reminder(ReminderCategory::checkout), {true, false, false, true, false}},
      {reminder(ReminderCategory::onboarding), {true, false, false, false, true}},
      {reminder(ReminderCategory::renewal), {true, false, true, false, false}},
      {notice("Renewal"), {true, false, false, false, false}},
      {notice("renewal"), {true, false, true, false, false}},
      {notice("announcement"), {true, true, false, false, false}},
      {notice("reengagement"), {true, false, false, false, true}},
      {InboxEntry::announcement(promo), {true, true, false, false, false}},
  };
  for (const auto& [entry, expected] : cases) {
    // Column i of the table is compared with kInboxFilters[i]. A reordered or longer filter list
    // needs the table, its heading and this bound changed with it.
    for (size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(entry.matches(kInboxFilters[i]), expected[i])
          << entry.identity() << " under " << InboxFilterCopy::label(kInboxFilters[i]);
    }
  }
  // The prefix keeps entries from different sources apart even when their numeric ids are equal.
  EXPECT_EQ(InboxEntry::announcement(promo).identity(), "announcement:5");
  EXPECT_EQ(notice("x").identity(), "push:3");
  EXPECT_EQ(reminder(ReminderCategory::renewal).identity(), "local:41000");
}

}  // namespace
}  // namespace quelvo::testing

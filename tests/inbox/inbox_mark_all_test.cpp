/*
 * Covers the total unread count, the run that marks the whole inbox as read, and the refreshes
 * that follow a push. A run posts to the backend, checks the receipt it gets and then refreshes
 * the feeds, so its result tells at which stage it ended. Tests replace single backend answers to
 * stop it at a chosen stage, and move a fake clock by hand to reach the delayed refreshes.
 */
#include <gtest/gtest.h>

#include "inbox_fixture.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

// Each test begins with three unread announcements in the backend; a test that needs them listed
// must refresh first.
class InboxMarkAllTest : public InboxTest {
 protected:
  void SetUp() override {
    InboxTest::SetUp();
    signIn("acc-1");
    seedAnnouncements("acc-1", {fakes::inboxAnnouncementRow(1, "A1", isoAgo(10s)),
                                fakes::inboxAnnouncementRow(2, "A2", isoAgo(20s)),
                                fakes::inboxAnnouncementRow(3, "A3", isoAgo(30s))});
  }
  void answerReadAll(nlohmann::json data) {
    backend->on("POST", "/inbox/read-all", fakes::FakeResponse::success(std::move(data)));
  }
  // A receipt that passes as it stands: ids are text, counts are numbers. Tests spoil one field at
  // a time, so a refusal can be traced to that field.
  static nlohmann::json receipt() {
    return {{"version", 1},
            {"read_at", "2026-01-01T00:00:00Z"},
            {"announcement_through_id", "3"},
            {"notification_through_id", "0"},
            {"announcement_unread", 0},
            {"notification_unread", 0}};
  }
};

TEST_F(InboxMarkAllTest, TheTotalAddsCompanyFeedsAndDeliveredReminders) {
  // The two company sources add 2 + 1 = 3 to the total, next to the three announcements.
  auto& business = inboxBusinessSource();
  business.invitations = [] { return int64_t(2); };
  business.unreadReplies = [] { return int64_t(1); };
  await(Announcements::refresh());
  const auto now = clock.wallNow();
  LoggedReminder future{.id = 41001, .title = "later", .firesAt = now + 1h};
  LoggedReminder hidden{.id = 41002, .title = "hidden", .firesAt = now - 1h, .hidden = true};
  LoggedReminder read{.id = 41003, .title = "read", .firesAt = now - 1h, .readAt = now};
  LoggedReminder due{.id = 41004, .title = "due", .firesAt = now - 1h};
  // None of these three counts: one is not due yet, one is hidden and one is read. Replacing two
  // of them by the due one gives 3 + 1 = 4.
  EXPECT_EQ(inboxUnreadCount(3, 0, {future, hidden, read}), 3);
  EXPECT_EQ(inboxUnreadCount(3, 0, {future, due}), 4);
  // Three announcements, two invitations and one reply; reading one announcement below takes it to
  // 5.
  EXPECT_EQ(currentInboxUnread(), 6);

  int fired = 0;
  const Subscription following = inboxUnreadListenable().addListener([&] { ++fired; });
  await(Announcements::markRead(Announcements::items().value()[0]));
  // The number of calls is left open, since one change may notify more than once.
  EXPECT_GT(fired, 0);
  EXPECT_EQ(currentInboxUnread(), 5);
}

TEST_F(InboxMarkAllTest, AValidReceiptReconcilesBothFeedsAndTheDeliveredReminders) {
  await(Announcements::refresh());
  const auto result = await(InboxMarkAll::run(MyAPI::captureAccountRequestScope()));
  EXPECT_EQ(result, InboxMarkAllResult::success);
  EXPECT_EQ(Announcements::unread().value(), 0);
  EXPECT_EQ(sent("POST", "/inbox/read-all"), 1u);
  EXPECT_EQ(backend->requests("POST", "/inbox/read-all")[0].json(), nlohmann::json::object());
  // This test never refreshes notifications itself, so the single GET comes from the run.
  EXPECT_EQ(sent("GET", "/notifications"), 1u);
}

TEST_F(InboxMarkAllTest, AnInvalidReceiptFailsAndNothingIsReconciled) {
  // One fault per round: a time that is not UTC, an id with a leading zero, and a count one above
  // 2147483647.
  for (const auto& [key, value] :
       std::vector<std::pair<const char*, nlohmann::json>>{{"read_at", "2026-01-01T00:00:00+01:00"},
                                                           {"announcement_through_id", "03"},
                                                           {"notification_unread", 2147483648LL}}) {
    // Clears what the previous round's run left behind, so that each value is judged by a run of
    // its own.
    InboxMarkAll::resetForTest();
    backend->clearRequests();
    nlohmann::json data = receipt();
    data[key] = value;
    answerReadAll(data);
    EXPECT_EQ(await(InboxMarkAll::run(MyAPI::captureAccountRequestScope())),
              InboxMarkAllResult::failed)
        << key;
    // A refused receipt ends the run before the feeds are fetched.
    EXPECT_EQ(sent("GET", "/announcements"), 0u);
  }
}

TEST_F(InboxMarkAllTest, AFailingStrictRefreshGivesReconciliationFailed) {
  // The receipt is valid, so the 500 on the refresh is what separates this result from a plain
  // failure.
  answerReadAll(receipt());
  backend->on("GET", "/announcements", fakes::FakeResponse::refusal(500, "down"));
  EXPECT_EQ(await(InboxMarkAll::run(MyAPI::captureAccountRequestScope())),
            InboxMarkAllResult::reconciliationFailed);
}

TEST_F(InboxMarkAllTest, OneRunPerOwnerAndRevisionAndASwitchSupersedesIt) {
  const auto scope = MyAPI::captureAccountRequestScope();
  auto first = InboxMarkAll::run(scope);
  // Started while the first run is outstanding, it shares that run: both report success for a
  // single POST.
  auto second = InboxMarkAll::run(MyAPI::captureAccountRequestScope());
  EXPECT_EQ(await(first), InboxMarkAllResult::success);
  EXPECT_EQ(await(second), InboxMarkAllResult::success);
  EXPECT_EQ(sent("POST", "/inbox/read-all"), 1u);

  auto switched = InboxMarkAll::run(MyAPI::captureAccountRequestScope());
  // The scope was captured for acc-1. Changing the account before the run ends makes its result
  // superseded, and so does a run started while signed out.
  signIn("acc-2");
  EXPECT_EQ(await(switched), InboxMarkAllResult::superseded);
  signOut();
  EXPECT_EQ(await(InboxMarkAll::run(MyAPI::captureAccountRequestScope())),
            InboxMarkAllResult::superseded);
}

TEST_F(InboxMarkAllTest, APushRefreshesNowThenAfterOneAndThreeSecondsForTheNewestPushOnly) {
  const auto fetches = [&] { return sent("GET", "/announcements"); };
  auto push = InboxSync::receivedPush();
  await(push);
  EXPECT_EQ(fetches(), 1u);
  clock.advance(999ms);
  EXPECT_EQ(fetches(), 1u);
  clock.advance(1ms);
  // Waits until the second fetch is sent and the next timer is set. Advancing earlier could move
  // the clock before that timer exists. The 3 s count from the second refresh, so the fetches fall
  // at about 0, 1 and 4 s.
  pumpUntil([&] { return fetches() == 2u && clock.nextTimerIn() == Duration(3s); });
  clock.advance(2999ms);
  EXPECT_EQ(fetches(), 2u);
  clock.advance(1ms);
  pumpUntil([&] { return fetches() == 3u; });
  // There is no fourth fetch, however long the clock runs on here.
  clock.advance(10s);
  EXPECT_EQ(fetches(), 3u);

  // A newer push 500 ms after one cancels the first one's retries.
  backend->clearRequests();
  await(InboxSync::receivedPush());
  clock.advance(500ms);
  await(InboxSync::receivedPush());
  EXPECT_EQ(fetches(), 2u);
  // Now 1100 ms after the first push but 600 ms after the second. The next 400 ms complete the
  // second push's own delay of 1 s.
  clock.advance(600ms);
  EXPECT_EQ(fetches(), 2u);  // the first push's 1 s retry never runs
  clock.advance(400ms);
  pumpUntil([&] { return fetches() == 3u; });
}

}  // namespace
}  // namespace quelvo::testing

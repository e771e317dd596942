/*
 * Checks how the announcement and notification feeds behave between the app and the backend: when
 * they fetch, what they store, and whose data they show. Each test starts signed in as acc-1 with
 * seeded rows, calls the feed services directly and then compares their listed items and unread
 * count with the requests the backend received. Sign-ins, sign-outs and resets of the in-memory
 * state are used to tell apart what belongs to an account, what lives in memory and what survives
 * in the preferences.
 */
#include <gtest/gtest.h>

#include "inbox_fixture.h"
#include "services/my_api/inbox_api.h"

namespace quelvo::testing {
namespace {

using namespace std::chrono_literals;

class InboxFeedsTest : public InboxTest {
 protected:
  // Row 1 is unread and row 2 is read, so the unread count starts at 1. The tests rely on row 1
  // being listed first.
  void SetUp() override {
    InboxTest::SetUp();
    signIn("acc-1");
    seedAnnouncements("acc-1", {fakes::inboxAnnouncementRow(1, "One", isoAgo(3600s)),
                                fakes::inboxAnnouncementRow(2, "Two", isoAgo(60s), true)});
  }
  // Refers to the feed's live value, so each call shows the latest state; take a copy of an item
  // that must stay as it was.
  const std::vector<Announcement>& listed() { return Announcements::items().value(); }
  Prefs& prefs() { return *await(Prefs::instance()); }
};

TEST_F(InboxFeedsTest, APlainRefreshWithinTheThrottleSendsNothingAForcedOneFetches) {
  await(Announcements::refresh());
  ASSERT_EQ(listed().size(), 2u);
  EXPECT_EQ(Announcements::unread().value(), 1);
  ASSERT_EQ(sent("GET", "/announcements"), 1u);
  EXPECT_EQ(backend->requests("GET", "/announcements")[0].param("lang"), "en");

  // At 119 s the plain refresh is still held back, and the forced one goes through regardless.
  clock.advance(119s);
  await(Announcements::refresh());
  EXPECT_EQ(sent("GET", "/announcements"), 1u);
  await(Announcements::refresh(true));
  EXPECT_EQ(sent("GET", "/announcements"), 2u);
  // The wait counts from the forced fetch, not from the first: 121 s after it a plain refresh
  // sends again.
  clock.advance(121s);
  await(Announcements::refresh());
  EXPECT_EQ(sent("GET", "/announcements"), 3u);

  // The cache now holds the owner's rows: a fresh start shows them before any fetch.
  Announcements::resetForTest();
  await(Announcements::restore());
  EXPECT_EQ(listed().size(), 2u);
  EXPECT_EQ(Announcements::unread().value(), 1);
}

TEST_F(InboxFeedsTest, DismissKeepsTheThrottleAndTheCountWhileAnOwnerChangeResetsIt) {
  await(Announcements::refresh());
  // Dismissing flags the item at once but does not mark it as read, so the unread count stays at
  // 1.
  Announcements::markDismissed(listed()[0]);
  EXPECT_TRUE(listed()[0].dismissed);
  EXPECT_EQ(Announcements::unread().value(), 1);
  await(Announcements::refresh());
  EXPECT_EQ(sent("GET", "/announcements"), 1u);
  // The request goes out in the background, so the test has to wait for it instead of expecting it
  // right after the call.
  pumpUntil([&] { return sent("POST", "/announcements/1/dismissed") == 1; });

  // The same owner under a new revision keeps the feed.
  MyAPI::_raiseAccountRevision();
  EXPECT_EQ(listed().size(), 2u);
  signIn("acc-2");
  // Checked without running the scheduler: the old owner's rows must be gone as soon as the
  // account changes, before any fetch.
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(Announcements::unread().value(), 0);
}

TEST_F(InboxFeedsTest, AnAccountSwitchDuringTheFetchDropsTheAnswer) {
  auto refreshing = Announcements::refresh();
  // The fetch was started for acc-1, and the account changes before its answer is handled. The
  // rows may reach neither the list nor the stored cache.
  signIn("acc-2");
  await(refreshing);
  EXPECT_TRUE(listed().empty());
  EXPECT_EQ(Announcements::unread().value(), 0);
  EXPECT_FALSE(prefs().containsKey(kAnnouncementsCacheKey));
}

TEST_F(InboxFeedsTest, SignedOutTheNextRefreshRemovesEveryCacheKey) {
  seedNotifications("acc-1", {fakes::inboxNotificationRow(5, "N", isoAgo(10s))});
  await(Announcements::refresh());
  await(ServerNotifications::refresh());
  ASSERT_TRUE(prefs().containsKey(kAnnouncementsCacheKey));
  ASSERT_TRUE(prefs().containsKey(kServerNotificationsCacheKey));
  // Written by hand because no popup has been offered here; this gives the clean-up a third key to
  // remove.
  await(prefs().setString(kAnnouncementsPopupSeenKey, R"({"owner":"acc-1","items":["9"]})"));

  signOut();
  // Signed out, a refresh sends no request, yet it still has to run because it is the step that
  // clears the stored keys.
  await(Announcements::refresh());
  await(ServerNotifications::refresh());
  for (const char* key :
       {kAnnouncementsCacheKey, kServerNotificationsCacheKey, kAnnouncementsPopupSeenKey}) {
    EXPECT_FALSE(prefs().containsKey(key)) << key;
  }
  EXPECT_EQ(sent("GET", "/announcements"), 1u);
}

TEST_F(InboxFeedsTest, ReadMarksSendOnlyForListedUnreadItemsAndTakeTheServersCount) {
  await(Announcements::refresh());
  // A copy of an unread item under an id the feed does not list.
  Announcement unlisted = listed()[0];
  unlisted.id = 99;
  await(Announcements::markRead(unlisted));
  await(Announcements::markRead(listed()[1]));  // already read
  // The single request is the first fetch; neither of the two marks was sent.
  EXPECT_EQ(backend->requestCount(), 1u);

  // The server knows of another unread one: its count wins over the local one.
  {
    std::lock_guard lock(inbox->mu);
    inbox->of("acc-1").announcements.push_back(fakes::inboxAnnouncementRow(3, "Three", isoAgo(5s)));
  }
  auto marking = Announcements::markRead(listed()[0]);
  // The mark shows locally before the request has been answered.
  EXPECT_EQ(Announcements::unread().value(), 0);
  EXPECT_TRUE(listed()[0].readAt);
  await(marking);
  // Row 3 was added on the server after the fetch, so its answer says 1 where the local count had
  // reached 0.
  EXPECT_EQ(Announcements::unread().value(), 1);
  const auto marks = backend->requests("POST", "/announcements/1/read");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].bearer(), inboxTokenFor("acc-1"));
  EXPECT_EQ(backend->privateMarkerLeaks(), "");
}

TEST_F(InboxFeedsTest, APopupIsOfferedOncePerOwner) {
  auto row = fakes::inboxAnnouncementRow(4, "Popup", isoAgo(1s));
  row["popup"] = true;
  seedAnnouncements("acc-1", {row});
  await(Announcements::refresh());
  const auto first = await(Announcements::popupDue());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 4);
  // Being offered is enough to count as seen; the popup does not have to be closed or clicked
  // first.
  EXPECT_FALSE(await(Announcements::popupDue()));
  // Drops the state in memory but leaves the preferences, so the second refusal below must come
  // from the stored record.
  Announcements::resetForTest();
  await(Announcements::refresh());
  EXPECT_FALSE(await(Announcements::popupDue()));
}

TEST_F(InboxFeedsTest, AnAnswerWithoutUnreadCountsItsItemsTheStrictFormRefusesIt) {
  backend->on("GET", "/announcements",
              fakes::FakeResponse::success(
                  {{"announcements",
                    {fakes::inboxAnnouncementRow(1, "One", isoAgo(10s)),
                     fakes::inboxAnnouncementRow(2, "Two", isoAgo(20s)),
                     {{"id", "3"}, {"title", "string id"}},
                     fakes::inboxAnnouncementRow(4, "Four", isoAgo(30s), true)}}}));
  const auto plain = await(InboxApi::fetchAnnouncements("en"));
  ASSERT_TRUE(plain);
  // The row with a string id is dropped, which leaves 3 of 4. Rows 1 and 2 are unread and row 4 is
  // read, so the count made from the items is 2.
  EXPECT_EQ(plain->items.size(), 3u);
  EXPECT_EQ(plain->unread, 2);
  // Passing an account scope asks for the strict form, where a missing unread count makes the
  // answer unusable instead of being worked out.
  EXPECT_FALSE(await(InboxApi::fetchAnnouncements("en", MyAPI::captureAccountRequestScope())));
  EXPECT_FALSE(await(Announcements::refreshReadState(MyAPI::captureAccountRequestScope())));

  // A list of the wrong type reads as an empty feed, whereas an answer whose data is plain text,
  // as further down, gives no result at all.
  backend->on("GET", "/notifications", fakes::FakeResponse::success({{"notifications", "none"}}));
  const auto notices = await(InboxApi::fetchServerNotifications());
  ASSERT_TRUE(notices);
  EXPECT_TRUE(notices->items.empty());
  backend->on("GET", "/notifications", fakes::FakeResponse::json(200, {{"data", "x"}}));
  EXPECT_FALSE(await(InboxApi::fetchServerNotifications()));
}

TEST_F(InboxFeedsTest, TheLanguageIsOneOfThreeElseEnglish) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ru_RU", "ru"}, {"zh-Hans-CN", "zh"}, {"de_DE", "en"}, {"en", "en"}};
  for (const auto& [locale, lang] : cases) {
    // Each case starts from a fresh locale, so the result does not depend on the one before it.
    AppLocale::resetForTest();
    AppLocale::update(LocaleTag::parse(locale));
    EXPECT_EQ(Announcements::_lang(), lang) << locale;
  }
  AppLocale::resetForTest();
}

TEST_F(InboxFeedsTest, ServerNotificationsAreMarkedByTheirTexts) {
  const std::string body = "Your plan was renewed.";
  seedNotifications("acc-1", {fakes::inboxNotificationRow(5, "Renewed", isoAgo(10s), false, body),
                              fakes::inboxNotificationRow(6, "Renewed", isoAgo(20s), false, body)});
  await(ServerNotifications::refresh());
  ASSERT_EQ(ServerNotifications::unread().value(), 2);
  // Blanks and line ends around the title and body are ignored. Two notifications carry the same
  // text, and one call marks just one of them, here the newer id 5.
  await(ServerNotifications::markReadByText(" Renewed ", body + "\n"));
  EXPECT_EQ(sent("POST", "/notifications/5/read"), 1u);
  EXPECT_EQ(sent("POST", "/notifications/6/read"), 0u);
  EXPECT_EQ(ServerNotifications::unread().value(), 1);

  // A stored body with blanks at its ends still matches the same text from the push.
  seedNotifications("acc-1",
                    {fakes::inboxNotificationRow(7, "Paid", isoAgo(5s), false, "Done.\n")});
  // Forced, because the feed was fetched a moment ago and a plain refresh would not see the new
  // row.
  await(ServerNotifications::refresh(true));
  await(ServerNotifications::markReadByText("Paid", "Done.\n"));
  EXPECT_EQ(sent("POST", "/notifications/7/read"), 1u);
}

}  // namespace
}  // namespace quelvo::testing

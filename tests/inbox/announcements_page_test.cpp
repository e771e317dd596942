// The inbox page against the fake backend: what shows while it loads, hiding with its undo and
// refusals, the hidden list, filters, mark all read and one open at a time.
#include "pages/announcements_page.h"

#include <gtest/gtest.h>

#include <mutex>

#include "localization/app_locale.h"
#include "localization/translations.h"
#include "notice_sheet_fixture.h"
#include "pages/announcements_page_state.h"
#include "pages/inbox_filters.h"
#include "support/lazy_list_check.h"
#include "utils/my_navigator.h"
#include "widgets/announcements/inbox_card.h"
#include "widgets/inbox_mark_all_button.h"

namespace quelvo::testing {
namespace {

// Opens the inbox page through the navigator and steers what it sees by seeding rows, holding the
// backend's mutex or replacing single routes.
class InboxPage : public NoticeSheetTest {
 protected:
  // Despite the name this gives three entries: an unread announcement 1, an announcement 2 that is
  // already read, and an unread renewal notification 11. The unread total therefore starts at 2.
  void seedTwo() {
    seedAnnouncements(
        "acc-1",
        nlohmann::json::array(
            {fakes::inboxAnnouncementRow(1, "First news", isoAgo(std::chrono::seconds(60))),
             fakes::inboxAnnouncementRow(2, "Second news", isoAgo(std::chrono::seconds(120)),
                                         true)}));
    auto n = fakes::inboxNotificationRow(11, "Your plan renews", isoAgo(std::chrono::seconds(30)));
    n["category"] = "renewal";
    seedNotifications("acc-1", nlohmann::json::array({n}));
  }
  void openPage() {
    (void)MyNavigator::pushToRightRaw(navigator->context(), "Announcements Page",
                                      MakeAnnouncementsPage());
  }
  // Waits for the spinner to go and the page's controls to appear. Cards may still be missing at
  // that point, so tests that need one wait for it separately.
  bool settled() {
    return until(
        [&] { return !t.exists(Key("inbox-loading")) && t.exists(Key("inbox-hidden-toggle")); });
  }
  // Filling in the id alone is enough to get the key of a card's button. The hidden flag picks the
  // button of the hidden list, where the same control restores.
  std::string hideKey(int64_t id, bool hidden = false) {
    Announcement a;
    a.id = id;
    return inboxCardHideKey(InboxEntry::announcement(a), hidden);
  }
};

TEST_F(InboxPage, CachedEntriesShowWhileTheRefreshRunsAndAnEmptyCacheShowsTheSpinner) {
  seedTwo();
  {
    // The backend holds every inbox answer: the empty cache leaves only the spinner.
    std::unique_lock hold(inbox->mu);
    // The mutex is taken before the page opens, so no answer can slip in before the spinner is
    // seen. It is released at the end of the block, which lets the page settle.
    openPage();
    ASSERT_TRUE(until([&] { return t.exists(Key("inbox-loading")); }));
    EXPECT_FALSE(t.exists(Key("inbox-hidden-toggle")));
  }
  ASSERT_TRUE(settled());
  // The list builds its cards as it lays out, so a card may come a frame after the list.
  EXPECT_TRUE(until([&] { return t.findText("First news") != nullptr; }));
  // The first page must be off the stack before the second visit, or its cards could be mistaken
  // for those of the new page.
  navigator->pop();
  ASSERT_TRUE(until([&] { return navigator->routes().size() == 1u; }));

  // Now the feeds are cached: a new visit lists them at once while the refresh is held.
  std::unique_lock hold(inbox->mu);
  openPage();
  ASSERT_TRUE(until([&] { return t.findText("Second news") != nullptr; }));
  EXPECT_FALSE(t.exists(Key("inbox-loading")));
  hold.unlock();
  // The held refresh is allowed to reach the backend, which proves that the cached list did not
  // replace the second fetch.
  pumpUntil([&] { return sent("GET", "/announcements") >= 2; });
}

// Two hundred rows must not mean two hundred widgets: fewer than 30 cards may exist at the top of
// the list, yet the last one can still be reached by scrolling.
TEST_F(InboxPage, HundredsOfEntriesBuildTheCardsInViewEachWithItsPlaceAndReachTheLast) {
  nlohmann::json rows = nlohmann::json::array();
  for (int i = 1; i <= 200; ++i)
    rows.push_back(fakes::inboxAnnouncementRow(i, "News " + std::to_string(i),
                                               isoAgo(std::chrono::seconds(60 * i))));
  seedAnnouncements("acc-1", rows);
  openPage();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(until([&] { return t.findText("News 1") != nullptr; }));
  const size_t built = t.count(byKeyPrefix("inbox-card-"));
  EXPECT_GT(built, 0u);
  EXPECT_LT(built, 30u);
  // Each place is a pair of the row's number, counted from 1, and the length of the full list. The
  // first card reports 1 of 200 although only a few cards are built.
  const auto places = listRowPlaces(t);
  ASSERT_FALSE(places.empty());
  EXPECT_EQ(places.front(), (std::pair<int, int>{1, 200}));
  EXPECT_TRUE(scrollListToEnd(t, Key("inbox-list"), [&] { return t.findText("News 200"); }));
  // The card of row 1 has been dropped once it is far out of view, so the number of built cards
  // stays small at the end as well.
  EXPECT_FALSE(t.findText("News 1"));
  EXPECT_EQ(listRowPlaces(t).back(), (std::pair<int, int>{200, 200}));
}

TEST_F(InboxPage, ADoubleHideSubmitsOnceAndARefusedHideKeepsTheCard) {
  seedTwo();
  openPage();
  ASSERT_TRUE(settled());
  // Both taps come before the test waits for anything, so the second one meets a hide that is
  // already under way or a card that has gone.
  t.tap(Key(hideKey(1)));
  t.tap(Key(hideKey(1)));
  ASSERT_TRUE(until([&] { return t.findText(tr("inbox_hidden")) != nullptr; }));
  // The card hides at once; the request reaches the fake a moment later.
  ASSERT_TRUE(until([&] { return sent("POST", "/inbox/announcement/1/hide") >= 1u; }));
  EXPECT_EQ(sent("POST", "/inbox/announcement/1/hide"), 1u);
  EXPECT_FALSE(t.findText("First news"));

  // From here the backend refuses to hide entry 2, so the page has to tell the user and still list
  // the card.
  backend->on("POST", "/inbox/announcement/2/hide", fakes::FakeResponse::refusal(500, "no", "no"));
  t.tap(Key(hideKey(2)));
  ASSERT_TRUE(until([&] { return t.findText(tr("inbox_hide_failed")) != nullptr; }));
  EXPECT_TRUE(t.findText("Second news"));
}

TEST_F(InboxPage, UndoRestoresButNotAfterAnAccountSwitch) {
  seedTwo();
  openPage();
  ASSERT_TRUE(settled());
  t.tap(Key(hideKey(1)));
  ASSERT_TRUE(until([&] { return t.findText(tr("inbox_undo")) != nullptr; }));
  t.tap(byText(tr("inbox_undo")));
  ASSERT_TRUE(until([&] { return sent("POST", "/inbox/announcement/1/restore") == 1u; }));
  // The card's own hide button, not its title (the undo notice may name it first).
  ASSERT_TRUE(until([&] { return t.exists(Key(hideKey(1))); }));

  // Hides the same entry again to get a fresh undo notice. The expected count is 2 because the
  // first hide is still in the log.
  t.tap(Key(hideKey(1)));
  ASSERT_TRUE(until([&] { return sent("POST", "/inbox/announcement/1/hide") == 2u; }));
  ASSERT_TRUE(until([&] { return t.findText(tr("inbox_undo")) != nullptr; }));
  // The undo notice on screen now belongs to the previous account.
  signIn("acc-2");
  t.pump();
  // The notice may or may not outlive the switch. If it is still there it is pressed, and even
  // then nothing may be restored under the new account.
  if (t.findText(tr("inbox_undo"))) t.tap(byText(tr("inbox_undo")));
  clock.runUntilIdle();
  t.pump(Duration(300));
  // The one restore counted here is the undo made before the switch.
  EXPECT_EQ(sent("POST", "/inbox/announcement/1/restore"), 1u);
}

TEST_F(InboxPage, HiddenModeShowsNoCountsNoMarkAllAndATapOnlyShowsTheText) {
  seedTwo();
  {
    // The backend reads the same data, so the rows are added under its mutex. The block ends
    // before the page opens, because a lock still held would block the answers the page waits for.
    std::lock_guard lock(inbox->mu);
    auto& owner = inbox->of("acc-1");
    for (int i = 0; i < 25; ++i)
      owner.hiddenAnnouncements.push_back(fakes::inboxAnnouncementRow(
          100 + i, "Hidden " + std::to_string(i), isoAgo(std::chrono::hours(1 + i))));
  }
  openPage();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(until([&] { return t.exists(Key(kInboxMarkAllKey)); }));
  t.tap(Key("inbox-hidden-toggle"));
  ASSERT_TRUE(until([&] { return t.findText("Hidden 0") != nullptr; }));
  EXPECT_FALSE(t.exists(Key(kInboxMarkAllKey)));
  // The 25 hidden rows do not fit in the first page, so the button for more must be there. The
  // restore further down relies on this.
  EXPECT_TRUE(t.exists(Key("inbox-load-more")));
  // Pages are counted from 0.
  EXPECT_EQ(backend->requests("GET", "/inbox/hidden").back().param("page"), "0");

  t.tap(byText("Hidden 0"));
  ASSERT_TRUE(until([&] { return sheetShown(); }));
  // Opening a hidden entry shows its text but must not mark it as read. Id 100 is the row titled
  // Hidden 0.
  EXPECT_EQ(sent("POST", "/announcements/100/read"), 0u);
  navigator->pop();
  ASSERT_TRUE(until([&] { return !sheetShown(); }));

  // A restore while further pages exist reads the first page again.
  const size_t pagesRead = sent("GET", "/inbox/hidden");
  t.tap(Key(hideKey(100, true)));
  ASSERT_TRUE(until([&] {
    return sent("GET", "/inbox/hidden") == pagesRead + 1 &&
           sent("POST", "/inbox/announcement/100/restore") >= 1;
  }));
  EXPECT_EQ(backend->requests("GET", "/inbox/hidden").back().param("page"), "0");
  EXPECT_EQ(sent("POST", "/inbox/announcement/100/restore"), 1u);
}

TEST_F(InboxPage, TheHiddenListIsAskedForInTheInterfaceLanguage) {
  // Switches the interface to German for the length of the test. The destructor puts English back
  // even when an ASSERT leaves the test early, so the language does not leak into later tests.
  struct German {
    German() { AppLocale::update(LocaleTag{"de", "", "DE"}); }
    ~German() { AppLocale::update(LocaleTag{"en", "", "US"}); }
  } german;
  openPage();
  ASSERT_TRUE(settled());
  t.tap(Key("inbox-hidden-toggle"));
  ASSERT_TRUE(until([&] { return sent("GET", "/inbox/hidden") >= 1; }));
  EXPECT_EQ(backend->requests("GET", "/inbox/hidden").front().param("lang"), "de");
}

TEST_F(InboxPage, AnEmptyFilterShowsItsIconAndTextThoughOthersHaveEntries) {
  seedTwo();
  openPage();
  ASSERT_TRUE(settled());
  // The seeds hold announcements and a renewal but no payment, so this filter is empty while the
  // full list is not.
  t.tap(Key(inboxFilterKey(InboxFilter::payment)));
  ASSERT_TRUE(until([&] { return t.exists(Key("inbox-empty")); }));
  EXPECT_TRUE(t.findText(tr("announcements_empty")));
  EXPECT_FALSE(t.findText("First news"));
}

TEST_F(InboxPage, CountsAndMarkAllCoverTheListedEntriesNotTheCompanyItems) {
  seedTwo();
  // Outlives the test: the unread merge keeps its subscription to the notifier.
  static auto* company = new ChangeNotifier();
  auto& business = inboxBusinessSource();
  // One invitation and one unread reply are added to the unread total without being entries of the
  // page's list.
  business.invitations = [] { return int64_t(1); };
  business.unreadReplies = [] { return int64_t(1); };
  business.notifier = []() -> const ChangeNotifier* { return company; };
  openPage();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(until([&] {
    return t.findText("First news") != nullptr && t.findText("Your plan renews") != nullptr;
  }));
  auto& page = t.stateOf<AnnouncementsPageState>(byType<AnnouncementsPage>());
  // Works from the page's current entries on each call, so the same lambda gives the count before
  // and after the mark.
  const auto allCount = [&] { return page._countFor(InboxFilter::all, page._entries()); };
  // Four is one unread announcement, one unread notification, one invitation and one reply. The
  // announcement that is already read adds nothing.
  ASSERT_TRUE(until([&] { return currentInboxUnread() == 4; })) << currentInboxUnread();
  EXPECT_EQ(allCount(), 2) << "an unread announcement and an unread notification";

  t.tap(Key(kInboxMarkAllKey));
  // The two entries in the list are now read, and the 2 that remain are the invitation and the
  // reply.
  ASSERT_TRUE(until([&] { return !page._markingAll && currentInboxUnread() == 2; }))
      << currentInboxUnread();
  EXPECT_EQ(allCount(), 0);
  EXPECT_FALSE(page._hasUnread()) << "an unread company reply alone leaves nothing to mark";
}

TEST_F(InboxPage, AChangeIpEntryShowsItsNoticeWithoutReadingTheServicesFirst) {
  auto change = fakes::inboxNotificationRow(22, "New address", isoAgo(std::chrono::seconds(60)));
  // The notice names service 77, while the active services would list just service 5. The sheet
  // must open from the payload alone, without a lookup.
  change["payload"] = "change_ip:77";
  seedNotifications("acc-1", nlohmann::json::array({change}));
  backend->on("GET", "/services/active",
              fakes::FakeResponse::success(nlohmann::json::array({{{"id", "5"}}})));
  openPage();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(until([&] { return t.findText("New address") != nullptr; }));
  t.tap(byText("New address"));
  ASSERT_TRUE(until([&] { return sheetShown(); }));
  EXPECT_TRUE(t.exists(Key("notice-action-change-ip")));
  EXPECT_EQ(sent("GET", "/services/active"), 0u);
}

TEST_F(InboxPage, MarkAllFailureShowsItsSnackBarOnce) {
  seedTwo();
  openPage();
  ASSERT_TRUE(settled());
  // The refusal is installed after the page has loaded, so it meets the button's own request.
  backend->on("POST", "/inbox/read-all", fakes::FakeResponse::refusal(500, "no", "no"));
  t.tap(Key(kInboxMarkAllKey));
  ASSERT_TRUE(until([&] { return t.findText(tr("notification_mark_all_failed")) != nullptr; }));
  // Counting the widgets, not just finding one, catches a message that is shown twice for a single
  // failure.
  EXPECT_EQ(t.count(byText(tr("notification_mark_all_failed"))), 1u);
  EXPECT_EQ(sent("POST", "/inbox/read-all"), 1u);
}

TEST_F(InboxPage, ASecondOpenDuringTheFirstIsIgnored) {
  seedTwo();
  openPage();
  ASSERT_TRUE(settled());
  ASSERT_TRUE(until([&] { return t.findText("Your plan renews") != nullptr; }));
  {
    // The read mark of the notification is held, so its open is still running.
    std::unique_lock hold(inbox->mu);
    t.tap(byText("Your plan renews"));
    t.pump();
    // The second tap lands on a different card, so what is tested is a lock for the whole page and
    // not for one card.
    t.tap(byText("First news"));
    t.pump();
    EXPECT_FALSE(sheetShown());
  }
  // Releasing the mutex lets the first open finish. Its sheet is the notification's, and
  // announcement 1 was neither opened nor marked as read.
  ASSERT_TRUE(until([&] { return sheetShown(); }));
  EXPECT_TRUE(t.exists(Key("notification-sheet")));
  EXPECT_EQ(sent("POST", "/announcements/1/read"), 0u);
}

}  // namespace
}  // namespace quelvo::testing

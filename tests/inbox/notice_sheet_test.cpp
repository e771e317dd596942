// The notice sheet: what a plain notice, an announcement and an offer show, the 90 % cap, and
// where each call-to-action link leads (and which never reach the browser).
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "notice_sheet_fixture.h"
#include "services/my_api/endpoint_config.h"
#include "widgets/notification_sheet/notice_sheets.h"

namespace quelvo::testing {
namespace {

// One list for the whole process, because a function-local static outlives a test. The plain
// function below can reach it without a capture, and a test that compares it has to clear it
// first.
std::vector<std::string>& noticeSheetChangeIps() {
  static std::vector<std::string> targets;
  return targets;
}

// Stands in for the change-IP opener. It records each target but accepts only "auto", so "42" is
// recorded, gets false back, and its link goes on to the browser.
Task<bool> noticeSheetChangeIpHandled(std::string target) {
  noticeSheetChangeIps().push_back(target);
  co_return target == "auto";
}

// The id 7 matches the row the link test seeds into the feed, which ties a tap to
// /announcements/7/clicked. The slug stays empty, so no offer takes the place of the button.
Announcement noticeSheetAnnouncement(std::string link, std::string label = "Go") {
  Announcement a;
  a.id = 7;
  a.kind = "promo";
  a.title = "A title";
  a.body = "A body";
  a.published = std::chrono::system_clock::time_point(std::chrono::seconds(1741176000));
  a.ctaLabel = std::move(label);
  a.ctaUrl = std::move(link);
  return a;
}

class NoticeSheet : public NoticeSheetTest {};

TEST_F(NoticeSheet, APlainNoticeCarriesTheTimeOfOpeningAndNoButton) {
  // The notice is given no time of its own, so the clock must be set before it opens. 1741176000
  // is noon UTC on March 5, 2025, so a zone a few hours off still shows the same date.
  clock.setWallClock(std::chrono::system_clock::time_point(std::chrono::seconds(1741176000)));
  auto shown = showNotificationText(navigator->context(), "Body text", "Title");
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown());
  EXPECT_TRUE(t.findText("March 5, 2025"));
  EXPECT_TRUE(t.findText("Title"));
  EXPECT_TRUE(t.findText("Body text"));
  EXPECT_FALSE(t.exists(Key("notice-sheet-action")));
  EXPECT_FALSE(t.exists(Key("notice-sheet-cta")));
  navigator->pop();
  // The task ends once the sheet is popped. Waiting here keeps this sheet from being taken for the
  // next one.
  ASSERT_TRUE(until([&] { return shown.done(); }));

  // A blank label shows no button even with an action.
  int taps = 0;
  auto blank = showNotificationText(
      navigator->context(), "b", "t",
      {.actionLabel = "  ", .onAction = [&taps](BuildContext*, Alive) { ++taps; }});
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(Key("notice-sheet-action")));
  navigator->pop();
  ASSERT_TRUE(until([&] { return blank.done(); }));

  // No pop follows this one: the tap runs the action once and closes the sheet by itself.
  auto labelled = showNotificationText(
      navigator->context(), "b", "t",
      {.actionLabel = "Pay now", .onAction = [&taps](BuildContext*, Alive) { ++taps; }});
  t.pumpAndSettle();
  t.tap(Key("notice-sheet-action"));
  ASSERT_TRUE(until([&] { return labelled.done(); }));
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(until([&] { return !sheetShown(); }));
}

TEST_F(NoticeSheet, AnOfferReplacesTheCallToActionAndABlankLabelShowsNone) {
  Announcement offered = noticeSheetAnnouncement("https://example.org/x");
  // The slug alone makes this an offer. Label and link are still filled in, yet the renewal button
  // shows instead of theirs.
  offered.slug = "vpn-restore-suspended-2025";
  auto first = openAnnouncement(navigator->context(), offered);
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown());
  EXPECT_FALSE(t.exists(Key("notice-sheet-cta")));
  EXPECT_TRUE(t.exists(Key("notice-action-renewal")));
  navigator->pop();
  ASSERT_TRUE(until([&] { return first.done(); }));

  // The link is the same valid one as in the next case, so only the blank label can be what
  // removes the button.
  auto blank =
      openAnnouncement(navigator->context(), noticeSheetAnnouncement("https://example.org/x", " "));
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(Key("notice-sheet-cta")));
  navigator->pop();
  ASSERT_TRUE(until([&] { return blank.done(); }));

  auto plain = openAnnouncement(navigator->context(),
                                noticeSheetAnnouncement("https://example.org/x", "Read more"));
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(Key("notice-sheet-cta")));
  EXPECT_TRUE(t.findText("Read more"));
  navigator->pop();
  ASSERT_TRUE(until([&] { return plain.done(); }));
}

TEST_F(NoticeSheet, TallContentStopsAtNinetyPercentAndScrolls) {
  // Two hundred lines are far taller than the 800 high window, so the cap decides the height and
  // not the text.
  std::string body;
  for (int i = 0; i < 200; ++i)
    body += "A long line of the notice body number " + std::to_string(i) + "\n";
  auto shown = showNotificationText(navigator->context(), body, "Long");
  t.pumpAndSettle();
  ASSERT_TRUE(sheetShown());
  const Rect sheet = t.rectOf(Key("notification-sheet-surface"));
  // The cap is 800 * 0.9 = 720, with half a pixel for rounding. The lower bound of 400 catches a
  // sheet that collapsed and would pass the cap trivially.
  EXPECT_LE(sheet.height, 800 * 0.9 + 0.5);
  EXPECT_GT(sheet.height, 800 * 0.5);
  navigator->pop();
  ASSERT_TRUE(until([&] { return shown.done(); }));
}

TEST_F(NoticeSheet, EachCallToActionLinkLeadsWhereItShouldAndClosesTheSheet) {
  // A listed announcement, so its clicks are sent.
  seedAnnouncements("acc-1", nlohmann::json::array({fakes::inboxAnnouncementRow(
                                 7, "A title", isoAgo(std::chrono::seconds(10)))}));
  await(Announcements::refresh(true));
  notificationSeams().openChangeIpFromLink.replace(noticeSheetChangeIpHandled);
  noticeSheetChangeIps().clear();
  const std::string site = "http://" + EndpointConfig::current().siteHosts().at(0);
  const std::string page = site + "/x/account-page/active-services";
  // What one tap must cause. "auto" is accepted by the handler, so nothing is launched; "0" never
  // reaches the handler and opens in the browser; "42" is refused by it and then launched as well.
  // The steam and mailto links close the sheet and lead nowhere.
  const struct {
    std::string link;
    std::string route;  // the page it opened, "" for none
    std::vector<std::string> launched;
    std::vector<std::string> changeIps;
  } rows[] = {
      {"quelvovpn://buy", "Pending order checkout", {}, {}},
      {"quelvovpn://order?plan=shared", "Purchase entry shared", {}, {}},
      {page + "?change_ip=auto", "", {}, {"auto"}},
      {page + "?change_ip=0", "", {page + "?change_ip=0"}, {}},
      {page + "?change_ip=42", "", {page + "?change_ip=42"}, {"42"}},
      {"ftp://x/y", "", {"ftp://x/y"}, {}},
      {"steam://run/1", "", {}, {}},
      {"mailto:a@b", "", {}, {}},
  };
  for (const auto& row : rows) {
    // The recorders add up over taps, so without this a row would also be compared with the
    // launches of the rows before it.
    platform.urls->launched.clear();
    noticeSheetChangeIps().clear();
    noticeSheetCatalogs().clear();
    auto shown = openAnnouncement(navigator->context(), noticeSheetAnnouncement(row.link));
    t.pumpAndSettle();
    ASSERT_TRUE(sheetShown()) << row.link;
    t.tap(Key("notice-sheet-cta"));
    ASSERT_TRUE(until([&] { return shown.done(); })) << row.link;
    EXPECT_TRUE(until([&] { return !sheetShown(); })) << row.link;
    if (!row.route.empty()) {
      ASSERT_TRUE(until([&] { return top() == row.route; })) << row.link;
      // Back to the single base route, which the next row's checks on the route count start from.
      navigator->pop();
      ASSERT_TRUE(until([&] { return navigator->routes().size() == 1u; }));
    } else {
      // Gives an expected launch time to arrive. The result is dropped because the full lists are
      // compared below; with no launch expected the condition holds at once.
      until([&] { return platform.urls->launched.size() >= row.launched.size(); });
      EXPECT_EQ(navigator->routes().size(), 1u) << row.link;
    }
    EXPECT_EQ(platform.urls->launched, row.launched) << row.link;
    EXPECT_EQ(noticeSheetChangeIps(), row.changeIps) << row.link;
  }
  // Each tap recorded the click of the feed announcement.
  pumpUntil([&] { return sent("POST", "/announcements/7/clicked") == std::size(rows); });
}

TEST_F(NoticeSheet, ADisplayNoticeSendsNoClick) {
  auto shown = showNotificationText(navigator->context(), "b", "t");
  t.pumpAndSettle();
  navigator->pop();
  ASSERT_TRUE(until([&] { return shown.done(); }));
  const Announcement display = displayAnnouncement("t", "b", "news", clock.wallNow());
  EXPECT_EQ(display.id, 0);
  // Acts on the notice directly, without a sheet. The task has to finish before the requests are
  // counted, or a count of zero would prove nothing.
  auto act = announcementAct(&navigator->context(), navigator->alive(), display, nullptr);
  ASSERT_TRUE(until([&] { return act.done(); }));
  EXPECT_EQ(backend->requests("POST", "/announcements/0/clicked").size(), 0u);
}

}  // namespace
}  // namespace quelvo::testing

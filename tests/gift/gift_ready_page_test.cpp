// The gift page on the fake backend and the fake platform: what each status shows, the two
// layouts, every share path (clipboard, launcher, share sheet) with its event and report, the
// e-mail delivery dialog with its date and time pickers, the refund, the delete and the toast on
// the fake clock.
#include "features/gift/gift_ready_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "features/gift/gift_links.h"
#include "features/gift/gift_share.h"
#include "features/gift/screens/gift_ready_state.h"
#include "foundation/json_util.h"
#include "services/my_api/endpoint_config.h"
#include "services/page_route_args.h"
#include "settings/settings_fixture.h"
#include "utils/page_registry.h"
#include "utils/plan_duration_label.h"
#include "widgets/date_picker.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;

// Ends in the same code that readyGiftJson carries. Tests expect it verbatim in copied texts and
// percent-encoded in launched links.
constexpr const char* kReadyLink = "https://quelvo.test/gift/ABCDEFGHIJKLMNOP";

// Builds a paid gift as the server would answer it. Keys in extra replace whole top-level values,
// so {"code", ""} blanks the code and leaves the rest as it is.
json readyGiftJson(json extra = json::object()) {
  json g = {{"id", 7},
            {"status", "paid"},
            {"term_months", 3},
            {"recipient_name", "Ann"},
            {"lang", "en"},
            {"design", "party"},
            {"code", "ABCDEFGHIJKLMNOP"},
            {"link", kReadyLink},
            {"expires_at", "2027-12-01T10:00:00Z"}};
  g.update(extra);
  return g;
}

// The page's link resolver is static and tests give it lambdas that capture their own locals, so
// the page is reset both before and after each test. Share reports are answered with success by
// default; a test registers the other endpoints it needs.
class GiftReadyPageTest : public SettingsTest {
 protected:
  GiftReadyPageTest() {
    GiftReadyPage::resetForTest();
    signInAs("C-1001");
    backend->on("POST", "/gifts/7/shared", FakeResponse::success({{"ok", true}}));
  }
  ~GiftReadyPageTest() override { GiftReadyPage::resetForTest(); }

  // Pushes the page over home and keeps its task, so a test can later read what the page returned.
  // A failed ASSERT in here leaves only this helper, and the calling test goes on.
  void open(const json& gift = readyGiftJson(), bool justPaid = false) {
    result.emplace(
        pages().open(*home, kGiftReadyPageRoute, GiftReadyArgs{Gift::fromJson(gift), justPaid}));
    settle();
    ASSERT_TRUE(shows("gift-ready-headline"));
  }
  // Gives an empty text when no toast is up, so comparing with "" checks that the page stayed
  // silent.
  std::string toast() {
    return tester.exists(Key("gift-ready-toast-text")) ? tester.textOf(Key("gift-ready-toast-text"))
                                                       : std::string();
  }
  // Counts what reached the server, while shares() reads the analytics events. A share has to show
  // up in both, so tests check them separately.
  size_t reports() { return backend->requests("POST", "/gifts/7/shared").size(); }
  std::vector<json> shares() { return propsOf("gift_share_clicked", {"gift_id", "channel"}); }

  // Belongs to the page opened last: each open() replaces it.
  std::optional<Task<std::any>> result;
};

TEST_F(GiftReadyPageTest, WhatEachStatusShows) {
  open(readyGiftJson(), /*justPaid=*/true);
  EXPECT_EQ(tester.textOf(Key("gift-ready-code")), "ABCD-EFGH-IJKL-MNOP");
  EXPECT_TRUE(tester.exists(Key("gift-ready-celebration")));
  EXPECT_EQ(tester.textOf(Key("gift-ready-headline")), tr("gift_ready_headline"));
  EXPECT_TRUE(tester.exists(byText(tr("gift_ready_title"))));
  // Tile keys are built from the channel's wire name. SMS has no tile here, although giftShareUri
  // can build a link for it.
  for (const auto& tile : giftShareTiles())
    EXPECT_TRUE(tester.exists(Key("gift-share-" + std::string(giftShareWire(tile.channel)))));
  EXPECT_EQ(giftShareTiles().size(), 9u);
  EXPECT_FALSE(tester.exists(Key("gift-share-sms")));
  EXPECT_EQ(tester.textOf(Key("gift-ready-delivery-line")), tr("gift_delivery_line_none"));
  EXPECT_FALSE(tester.exists(Key("gift-ready-refund")));
  EXPECT_EQ(propsOf("gift_ready_viewed", {"gift_id"}), (std::vector<json>{{{"gift_id", 7}}}));
  // Closes the page so that the cases below each open a fresh one over home.
  tester.backButton();
  settle();

  // An empty headline selects the details layout, where the plan's length is the headline and the
  // status gets a line of its own. Otherwise the share layout is expected and status is not looked
  // at.
  struct Case {
    json extra;
    std::string headline;  // empty: the term
    std::string status;
    bool refund;
  };
  // A paid gift without a code falls back to the details layout, since there is nothing to share.
  // Null dates leave the date slot empty, and the activated line shows a dash for who even though
  // recipient_name is Ann. Refund follows the refundable flag in both layouts.
  const std::vector<Case> cases = {
      {{{"code", ""}}, "", tr("gift_status_paid"), false},
      {{{"status", "activated"}, {"activated_at", nullptr}, {"refundable", true}},
       "",
       tr("gift_status_activated_line", {{"who", "—"}, {"date", ""}}),
       true},
      {{{"status", "expired"}, {"expires_at", nullptr}},
       "",
       tr("gift_status_expired_line", {{"date", ""}}),
       false},
      {{{"status", "refund_requested"}, {"refundable", false}},
       "",
       tr("gift_status_refund_requested"),
       false},
      {{{"refundable", true}}, tr("gift_ready_headline_again"), "", true}};
  for (const auto& c : cases) {
    // Opened without justPaid, so the celebration must be missing even for the paid gift that
    // still has its code.
    open(readyGiftJson(c.extra));
    const std::string shown = c.extra.dump();
    EXPECT_FALSE(tester.exists(Key("gift-ready-celebration"))) << shown;
    if (c.headline.empty()) {
      EXPECT_TRUE(tester.exists(byText(tr("gift_details_title")))) << shown;
      EXPECT_EQ(tester.textOf(Key("gift-ready-headline")), planDurationLabel(*home, 3)) << shown;
      EXPECT_EQ(tester.textOf(Key("gift-ready-sub")), c.status) << shown;
      // Only the end is compared, because other text stands before the status on this line.
      EXPECT_TRUE(tester.textOf(Key("gift-ready-status")).ends_with(" " + c.status)) << shown;
      for (const char* absent : {"gift-ready-code-box", "gift-share-grid", "gift-ready-delivery"})
        EXPECT_FALSE(tester.exists(Key(absent))) << shown << absent;
    } else {
      EXPECT_EQ(tester.textOf(Key("gift-ready-headline")), c.headline) << shown;
    }
    EXPECT_EQ(tester.exists(Key("gift-ready-refund")), c.refund) << shown;
    tester.backButton();
    settle();
  }
  // An unpaid gift: its hint and delete, no refund even when refundable.
  open(readyGiftJson({{"status", "pending_payment"}, {"code", ""}, {"refundable", true}}));
  EXPECT_TRUE(tester.exists(Key("gift-ready-unpaid-hint")));
  EXPECT_TRUE(tester.exists(Key("gift-ready-delete")));
  EXPECT_FALSE(tester.exists(Key("gift-ready-refund")));
}

TEST_F(GiftReadyPageTest, NineHundredPixelsIsWide) {
  for (const auto& [width, wide] :
       std::vector<std::pair<double, bool>>{{900, true}, {899, false}}) {
    // The size is set before the page opens, so its first layout already uses it. The limit is
    // inclusive: 900 is wide and 899 is narrow.
    tester.setSize({width, 1400});
    open();
    EXPECT_EQ(tester.exists(Key("gift-ready-wide")), wide) << width;
    EXPECT_EQ(tester.exists(Key("gift-ready-narrow")), !wide) << width;
    tester.backButton();
    settle();
  }
}

TEST_F(GiftReadyPageTest, PullingRefreshesTheGiftAndAFailureKeepsIt) {
  backend->on("GET", "/gifts/7", FakeResponse::refusal(500, "down", "internal"));
  open();
  tester.drag(Key("gift-ready-scroll"), {0, 300});
  // The indicator disappears only when the refresh has ended, so the checks below see the page
  // after the failure and not while the request is still running.
  ASSERT_TRUE(until([&] { return !tester.exists(Key("refresh-indicator")); }));
  EXPECT_EQ(backend->requests("GET", "/gifts/7").size(), 1u);
  EXPECT_TRUE(tester.exists(Key("gift-ready-code-box"))) << "the shown gift stays";
  EXPECT_EQ(toast(), "") << "silently";
  // Replaces the failing answer. The request log is not cleared, so the next refresh brings the
  // count to 2.
  backend->on("GET", "/gifts/7",
              FakeResponse::success(readyGiftJson({{"status", "refund_requested"}})));
  tester.drag(Key("gift-ready-scroll"), {0, 300});
  ASSERT_TRUE(until([&] { return backend->requests("GET", "/gifts/7").size() == 2; }));
  // A recorded request does not mean that the page has its answer yet, hence a second wait for the
  // rebuilt layout.
  ASSERT_TRUE(until([&] { return tester.exists(Key("gift-ready-status")); }));
  EXPECT_TRUE(
      tester.textOf(Key("gift-ready-status")).ends_with(" " + tr("gift_status_refund_requested")));
}

TEST_F(GiftReadyPageTest, ShareTilesShareTheGridWidthExactly) {
  // Widths whose grid does not divide into whole pixels.
  for (const double window : {1003.0, 463.0}) {
    tester.setSize({window, 1400});
    open();
    const Rect grid = tester.rectOf(Key("gift-share-grid"));
    // Five columns from 520 pixels up, otherwise four, with gaps of 8 between them. A grid 521
    // wide would give (521 - 4 * 8) / 5 = 97.8 for each tile.
    const int columns = grid.width >= 520 ? 5 : 4;
    const double tile = (grid.width - (columns - 1) * 8.0) / columns;
    // Guards the test's own premise: if the width came out whole, a layout that rounds its tiles
    // would pass unnoticed.
    ASSERT_NE(std::floor(tile), tile) << "a width that whole pixels would change, at " << window;
    const auto& tiles = giftShareTiles();
    EXPECT_DOUBLE_EQ(tester.rectOf(Key("gift-share-telegram")).width, tile) << window;
    // The last tile of the first row, at index columns - 1. If the tiles and gaps added up to
    // slightly more than the grid, this one would wrap, and its top would no longer match the
    // grid's.
    const Rect last = tester.rectOf(
        Key("gift-share-" +
            std::string(giftShareWire(tiles[static_cast<size_t>(columns) - 1].channel))));
    EXPECT_DOUBLE_EQ(last.top(), grid.top()) << "the row stays whole at " << window;
    // The right edge is a sum of several fractional widths, so it gets a small tolerance instead
    // of an exact comparison.
    EXPECT_NEAR(last.right(), grid.right(), 1e-6) << window;
    tester.backButton();
    settle();
  }
}

TEST_F(GiftReadyPageTest, TheQrSheetKeepsInsideTheSafeArea) {
  tester.setSize({600, 900});
  MediaData media;
  media.size = {600, 900};
  // Each side has a different inset, so mixing up two sides would show. They add to the sheet's
  // own margins: the title starts at 24 + 5 = 29 and 8 + 30 = 38, and ends at 600 - 24 - 7 = 569.
  media.padding = EdgeInsets::only(5, 30, 7, 40);
  // The sheet is pumped alone, without the page or a route. Align lets the host be as tall as its
  // content, so its bottom edge can be measured against the code's: 24 + 40 = 64 pixels below.
  tester.pumpWidget(Provide(
      media, Align({.alignment = Alignment::topLeft(),
                    .child = SizedBox(
                        {.key = Key("qr-host"),
                         .width = 600.0,
                         .child = GiftQrSheet(kReadyLink, Gift::fromJson(readyGiftJson()))})})));
  const Rect title = tester.rectOf(Key("gift-qr-title"));
  EXPECT_DOUBLE_EQ(title.left(), 24 + 5);
  EXPECT_DOUBLE_EQ(title.top(), 8 + 30);
  EXPECT_DOUBLE_EQ(title.right(), 600 - 24 - 7);
  const Rect code = tester.rectOf(Key("gift-qr-gift-code"));
  EXPECT_DOUBLE_EQ(tester.rectOf(Key("qr-host")).bottom(), code.bottom() + 24 + 40);
}

TEST_F(GiftReadyPageTest, CopyCodeCopiesReportsAndIgnoresASecondTapWhileItRuns) {
  std::optional<Completer<std::string>> pending;
  // Leaves the link unresolved, which holds the first share open until the test completes it. Each
  // call puts a new completer in pending.
  GiftReadyPage::resolveLink = [&](std::string link) {
    pending.emplace();
    (void)link;
    return pending->future();
  };
  open();
  tester.tap(Key("gift-ready-code-copy"));
  tester.pump();
  ASSERT_TRUE(pending);
  // Keeps a handle on the first call's completer. If a later tap did reach the resolver, pending
  // would be replaced, but this copy would still complete the first share.
  const Completer<std::string> first = *pending;
  // Both taps land while the first share is waiting and must be dropped, not queued: afterwards
  // there is one report and one event, both for copy_code.
  tester.tap(Key("gift-share-copy_code"));
  tester.tap(Key("gift-share-copy_link"));
  tester.pump();
  first.complete(kReadyLink);
  ASSERT_TRUE(until([&] { return toast() == tr("gift_toast_code_copied"); }));
  EXPECT_EQ(platform.clipboard->text, "ABCD-EFGH-IJKL-MNOP");
  ASSERT_TRUE(until([&] { return reports() == 1; }));
  EXPECT_EQ(backend->requests("POST", "/gifts/7/shared").at(0).json(),
            (json{{"channel", "copy_code"}}));
  EXPECT_EQ(shares(), (std::vector<json>{{{"gift_id", 7}, {"channel", "copy_code"}}}));

  // After the share ended the next tap works; a link moved to another host replaces it in the
  // text, also inside a server's own text.
  GiftReadyPage::resolveLink = [](std::string) {
    return readyTask(std::string("https://mirror.test/gift/ABCDEFGHIJKLMNOP"));
  };
  tester.tap(Key("gift-share-copy_link"));
  ASSERT_TRUE(until([&] { return toast() == tr("gift_toast_link_copied"); }));
  // The clipboard holds the resolved address, not the link stored in the gift.
  EXPECT_EQ(platform.clipboard->text, "https://mirror.test/gift/ABCDEFGHIJKLMNOP");
  ASSERT_TRUE(until([&] { return reports() == 2; }));

  // A clipboard that refuses the text is not announced as copied.
  platform.clipboard->refuseWrites = true;
  tester.tap(Key("gift-share-copy_code"));
  ASSERT_TRUE(until([&] { return toast() == tr("gift_err_generic"); }));
  // The link from the previous share is still there, so the refused write changed nothing.
  EXPECT_EQ(platform.clipboard->text, "https://mirror.test/gift/ABCDEFGHIJKLMNOP");
}

TEST_F(GiftReadyPageTest, ASignInElsewhereWhileTheLinkResolvesEndsTheShareSilently) {
  Completer<std::string> pending;
  // The share starts under C-1001 and stops here. The account changes before the link arrives, so
  // the share has to notice the new sign-in when it resumes.
  GiftReadyPage::resolveLink = [&](std::string) { return pending.future(); };
  open();
  tester.tap(Key("gift-share-signal"));
  tester.pump();
  signInAs("C-2002");
  pending.complete(kReadyLink);
  // Lets the resumed share run to its end first; otherwise the checks that nothing happened could
  // pass merely because they came too early.
  drain();
  EXPECT_FALSE(platform.clipboard->text);
  EXPECT_EQ(toast(), "");
  EXPECT_EQ(reports(), 0u);
  EXPECT_TRUE(shares().empty());
}

TEST_F(GiftReadyPageTest, MessengersOpenTheirLinksAndARefusalCopiesTheText) {
  // Hands the link back unchanged in a finished task, so the share goes on without a host check.
  GiftReadyPage::resolveLink = [](std::string link) { return readyTask(std::move(link)); };
  open(readyGiftJson({{"share_text", {{"en", "A gift for you!"}}}}));
  // The server's text does not contain the link, so the link is added after a space.
  const std::string text = std::string("A gift for you! ") + kReadyLink;
  tester.tap(Key("gift-share-telegram"));
  ASSERT_TRUE(until([&] { return !platform.urls->launched.empty(); }));
  // Telegram takes the link in a parameter of its own, so the text carries only the words and the
  // link is not shown twice. Viber below has a single parameter and gets both together.
  EXPECT_EQ(platform.urls->launched[0],
            EndpointConfig::current().shareWeb.telegram +
                "/share/url?url=https%3A%2F%2Fquelvo.test%2Fgift%2FABCDEFGHIJKLMNOP"
                "&text=A%20gift%20for%20you!");
  EXPECT_EQ(platform.urls->modes[0], UrlLaunchMode::externalApplication);
  EXPECT_FALSE(platform.clipboard->text);

  // The launcher now answers that it could not open the link. The attempt is still recorded in
  // launched, the full text goes to the clipboard instead, and the share counts with its event and
  // report like a successful one.
  platform.urls->answer = false;
  tester.tap(Key("gift-share-viber"));
  ASSERT_TRUE(until([&] { return toast() == tr("gift_toast_text_copied"); }));
  EXPECT_EQ(platform.urls->launched.back(),
            "viber://forward?text=A%20gift%20for%20you!%20"
            "https%3A%2F%2Fquelvo.test%2Fgift%2FABCDEFGHIJKLMNOP");
  EXPECT_EQ(platform.clipboard->text, text);
  ASSERT_TRUE(until([&] { return reports() == 2; }));
  EXPECT_EQ(shares(), (std::vector<json>{{{"gift_id", 7}, {"channel", "telegram"}},
                                         {{"gift_id", 7}, {"channel", "viber"}}}));
}

TEST_F(GiftReadyPageTest, MoreOpensTheShareSheetAndOnlyASharedSheetCopies) {
  GiftReadyPage::resolveLink = [](std::string link) { return readyTask(std::move(link)); };
  open();
  tester.tap(Key("gift-share-system"));
  settle();
  ASSERT_TRUE(until([&] { return tester.exists(Key("share-sheet-copy")); }));
  // Closes the sheet without using it: the clipboard must stay unset and no toast may appear.
  navigatorOf(*home)->maybePop();
  settle();
  drain();
  EXPECT_FALSE(platform.clipboard->text);
  EXPECT_EQ(toast(), "");

  tester.tap(Key("gift-share-system"));
  settle();
  ASSERT_TRUE(until([&] { return tester.exists(Key("share-sheet-copy")); }));
  // This time the sheet is used before it closes, which is what makes the text reach the
  // clipboard.
  tester.tap(Key("share-sheet-copy"));
  tester.pump();
  navigatorOf(*home)->maybePop();
  settle();
  // This gift has no share_text, so the default sentence is filled with the plan's length and the
  // link.
  EXPECT_EQ(platform.clipboard->text,
            tr("gift_share_text", {{"term", planDurationLabel(*home, 3)}, {"link", kReadyLink}}));
  ASSERT_TRUE(until([&] { return reports() == 2; }));
  EXPECT_EQ(shares().size(), 2u) << "one report for each share, shared or not";
}

TEST_F(GiftReadyPageTest, QrShowsTheSheetAndRecordsBothEvents) {
  GiftReadyPage::resolveLink = [](std::string link) { return readyTask(std::move(link)); };
  open();
  // Showing the code already counts as a share through the qr channel, so it is reported to the
  // server as well as recorded in two events.
  tester.tap(Key("gift-share-qr"));
  ASSERT_TRUE(until([&] { return tester.exists(Key("gift-qr-code")); }));
  EXPECT_EQ(tester.textOf(Key("gift-qr-gift-code")), "ABCD-EFGH-IJKL-MNOP");
  EXPECT_EQ(propsOf("gift_qr_shown", {"gift_id"}), (std::vector<json>{{{"gift_id", 7}}}));
  EXPECT_EQ(shares(), (std::vector<json>{{{"gift_id", 7}, {"channel", "qr"}}}));
  ASSERT_TRUE(until([&] { return reports() == 1; }));
}

// The local moment of that day at 09:00 in UTC, as the request writes it.
std::string readyNineOClock(const CivilDate& day) {
  // std::tm counts years from 1900 and months from 0, so 2027-12-01 becomes 127, 11 and 1.
  std::tm local{};
  local.tm_year = day.year - 1900;
  local.tm_mon = day.month - 1;
  local.tm_mday = day.day;
  local.tm_hour = 9;
  // A negative value makes mktime work out whether summer time applies on that day. A fixed 0
  // could shift the result by an hour for part of the year.
  local.tm_isdst = -1;
  return isoUtc(std::chrono::system_clock::from_time_t(std::mktime(&local)));
}

// Today by the fake wall clock in the local time zone. Reading the real clock could name another
// day than the one the page works with.
CivilDate readyToday() {
  const std::time_t t = std::chrono::system_clock::to_time_t(scheduler().wallNow());
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

TEST_F(GiftReadyPageTest, TheDeliveryDialogChecksTheAddressAndSendsTheChosenTime) {
  // Echoes the address and time it was sent, so the page's next state comes from what the dialog
  // really submitted.
  backend->on("PUT", "/gifts/7/delivery", [](const fakes::FakeRequest& r) {
    const json body = r.json();
    return FakeResponse::success(readyGiftJson(
        {{"delivery",
          {{"email", body["email"]}, {"status", "scheduled"}, {"send_at", body["send_at"]}}}}));
  });
  open();
  tester.tap(Key("gift-ready-delivery-button"));
  settle();
  // The last two contain Unicode spaces, one before the @ and one in the domain, which a test for
  // ASCII spaces alone would let through.
  for (const char* bad : {"a@b", "a@@b.c", "a b@c.d", "a\u00a0b@c.d", "a@b.\u3000c"}) {
    tester.enterText(Key("gift-delivery-email"), bad);
    tester.tap(Key("gift-delivery-submit"));
    settle();
    EXPECT_EQ(tester.textOf(Key("gift-delivery-error")), tr("gift_error_email_invalid")) << bad;
  }
  EXPECT_TRUE(backend->requests("PUT", "/gifts/7/delivery").empty());

  // A day with the time picker dismissed is that day at 09:00.
  const CivilDate day = readyToday().addDays(1);  // the month the picker opens on
  tester.enterText(Key("gift-delivery-email"), " A@b.c ");
  tester.tap(Key("gift-delivery-date"));
  settle();
  ASSERT_TRUE(tester.pickDate(day));
  settle();
  tester.dismissPicker();
  settle();
  tester.tap(Key("gift-delivery-submit"));
  ASSERT_TRUE(until([&] { return toast() == tr("gift_delivery_saved"); }));
  const json sent = backend->requests("PUT", "/gifts/7/delivery").at(0).json();
  // Comparing the whole body also fails on an extra field, not just on a wrong value.
  EXPECT_EQ(sent, (json{{"email", "A@b.c"},
                        {"send_at", readyNineOClock(day)},
                        {"lang", "en"},
                        {"copy_to_me", false}}));
  EXPECT_EQ(tester.textOf(Key("gift-ready-delivery-button")), tr("gift_delivery_cancel"));

  // Resent as "now" after a date was picked: no time at all.
  backend->on("PUT", "/gifts/7/delivery",
              FakeResponse::success(readyGiftJson(
                  {{"delivery", {{"email", "A@b.c"}, {"status", "sent"}, {"copy_to_me", true}}}})));
  backend->on("DELETE", "/gifts/7/delivery",
              FakeResponse::success(readyGiftJson(
                  {{"delivery", {{"email", "A@b.c"}, {"status", "sent"}, {"copy_to_me", true}}}})));
  tester.tap(Key("gift-ready-delivery-button"));  // cancel: no confirmation, no toast
  ASSERT_TRUE(until([&] {
    return tester.textOf(Key("gift-ready-delivery-button")) == tr("gift_delivery_resend");
  }));
  EXPECT_EQ(backend->requests("DELETE", "/gifts/7/delivery").size(), 1u);
  tester.tap(Key("gift-ready-delivery-button"));
  settle();
  tester.tap(Key("gift-delivery-date"));
  settle();
  ASSERT_TRUE(tester.pickDate(day));
  settle();
  ASSERT_TRUE(tester.pickTime({18, 30}));
  settle();
  // Choosing "now" must discard the day and the 18:30 picked just before; if it kept them, send_at
  // would not be null.
  tester.tap(Key("gift-delivery-now"));
  settle();
  tester.tap(Key("gift-delivery-submit"));
  ASSERT_TRUE(until([&] { return backend->requests("PUT", "/gifts/7/delivery").size() == 2; }));
  EXPECT_EQ(backend->requests("PUT", "/gifts/7/delivery").at(1).json(),
            (json{{"email", "A@b.c"}, {"send_at", nullptr}, {"lang", "en"}, {"copy_to_me", true}}))
      << "the address and the copy flag of the last delivery come back";
  // The event follows the answer, which may come a turn after the request.
  ASSERT_TRUE(until([&] {
    return propsOf("gift_email_schedule_submitted", {"gift_id", "scheduled"}).size() >= 2;
  }));
  EXPECT_EQ(propsOf("gift_email_schedule_submitted", {"gift_id", "scheduled"}),
            (std::vector<json>{{{"gift_id", 7}, {"scheduled", true}},
                               {{"gift_id", 7}, {"scheduled", false}}}));
}

TEST_F(GiftReadyPageTest, RefundAndDelete) {
  backend->on("POST", "/gifts/7/refund-request",
              FakeResponse::success(readyGiftJson({{"status", "refund_requested"}})));
  open(readyGiftJson({{"refundable", true}}));
  tester.tap(Key("gift-ready-refund"));
  settle();
  tester.tap(Key("gift-refund-confirm"));
  // The page switches to the details layout from the gift in the answer, without fetching it
  // again: no GET is registered in this test.
  ASSERT_TRUE(until([&] { return toast() == tr("gift_refund_requested"); }));
  EXPECT_TRUE(
      tester.textOf(Key("gift-ready-status")).ends_with(" " + tr("gift_status_refund_requested")));
  EXPECT_EQ(propsOf("gift_refund_request_submitted", {"gift_id"}),
            (std::vector<json>{{{"gift_id", 7}}}));
  tester.backButton();
  settle();

  // The toast's text key is "gift_err_" followed by the server's error code, not its message "too
  // early". After the refusal the page keeps the share layout.
  backend->on("POST", "/gifts/7/refund-request",
              FakeResponse::refusal(409, "too early", "gift_refund_not_yet"));
  open(readyGiftJson({{"refundable", true}}));
  tester.tap(Key("gift-ready-refund"));
  settle();
  tester.tap(Key("gift-refund-confirm"));
  ASSERT_TRUE(until([&] { return toast() == tr("gift_err_gift_refund_not_yet"); }));
  EXPECT_TRUE(tester.exists(Key("gift-ready-code-box")));
  tester.backButton();
  settle();

  backend->on("DELETE", "/gifts/7", FakeResponse::success(readyGiftJson({{"status", "canceled"}})));
  open(readyGiftJson({{"status", "pending_payment"}, {"code", ""}}));
  tester.tap(Key("gift-ready-delete"));
  settle();
  tester.tap(Key("gift-delete-confirm"));
  // A successful delete closes the page by itself; the test never presses back.
  ASSERT_TRUE(until([&] { return result->done(); }));
  const std::any popped = result->get();
  // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
  // result fails here before the value is read.
  ASSERT_NE(std::any_cast<bool>(&popped), nullptr);
  EXPECT_TRUE(std::any_cast<bool>(popped));
}

// Stands in for the purchase page and records the arguments it was opened with. They are static
// because the registry is given a plain function, so a test must reset them before use.
struct ReadyPurchaseStandIn {
  static inline std::optional<GiftPurchaseArgs> opened;
  static Widget page(const GiftPurchaseArgs& args) {
    opened = args;
    return SizedBox(1, 1);
  }
};

TEST_F(GiftReadyPageTest, PayAgainPutsThePurchasePageInItsPlace) {
  ReadyPurchaseStandIn::opened.reset();
  // The pay button depends on this route being registered, so it must be added before the gift
  // page opens.
  pages().add<GiftPurchaseArgs>(kGiftPurchasePageRoute, &ReadyPurchaseStandIn::page);
  open(readyGiftJson({{"status", "pending_payment"}, {"code", ""}}));
  tester.tap(Key("gift-ready-pay"));
  settle();
  ASSERT_TRUE(ReadyPurchaseStandIn::opened);
  EXPECT_EQ(ReadyPurchaseStandIn::opened->source, "resume");
  ASSERT_TRUE(ReadyPurchaseStandIn::opened->resumeGift);
  EXPECT_EQ(ReadyPurchaseStandIn::opened->resumeGift->id, 7);
  EXPECT_EQ(topRoute(), kGiftPurchasePageRoute);
  // The route on top alone would not show a replacement: a page pushed over the old one would look
  // the same. The whole stack is searched for the ready page.
  for (const auto& route : navigatorOf(*home)->routes())
    EXPECT_NE(route->name(), kGiftReadyPageRoute) << "the ready page left the stack";
  // Being replaced also finishes the page's task, but with an empty value. The caller can so tell
  // it from a deletion, which returns true.
  ASSERT_TRUE(until([&] { return result->done(); }));
  EXPECT_FALSE(result->get().has_value()) << "no deletion to report";
  EXPECT_EQ(propsOf("gift_resume_payment_clicked", {"gift_id", "place"}),
            (std::vector<json>{{{"gift_id", 7}, {"place", "gift_page"}}}));

  // Without a purchase page there is no pay button.
  navigatorOf(*home)->popUntilFirst();
  settle();
  pages().remove(kGiftPurchasePageRoute);
  open(readyGiftJson({{"status", "pending_payment"}, {"code", ""}}));
  EXPECT_FALSE(tester.exists(Key("gift-ready-pay")));
}

TEST_F(GiftReadyPageTest, ALaterToastStaysItsFullThreeSeconds) {
  GiftReadyPage::resolveLink = [](std::string link) { return readyTask(std::move(link)); };
  open();
  tester.tap(Key("gift-share-copy_code"));
  ASSERT_TRUE(until([&] { return toast() == tr("gift_toast_code_copied"); }));
  // The second toast comes 2000 ms after the first, whose own three seconds end 1000 ms later. At
  // 2900 ms the second must still be up, so the first one's timer may not hide it; at 3100 ms it
  // is gone.
  tester.pump(Duration(2000));
  tester.tap(Key("gift-share-copy_link"));
  ASSERT_TRUE(until([&] { return toast() == tr("gift_toast_link_copied"); }));
  tester.pump(Duration(2900));
  EXPECT_EQ(toast(), tr("gift_toast_link_copied"));
  tester.pump(Duration(200));
  EXPECT_EQ(toast(), "");
}

TEST(GiftShareTexts, ServerTextsDefaultsLinksAndCodes) {
  Gift gift;
  gift.link = "https://q.test/gift/X";
  struct Case {
    std::map<std::string, std::string> texts;
    std::string expected;  // empty: the default
  };
  // A text that already holds the link is used as it is; otherwise the link is added. A blank text
  // counts as none. A single text in another language is used for en, but with two the choice is
  // unclear and the default is taken.
  const std::vector<Case> cases = {
      {{{"en", "Take it: https://q.test/gift/X now"}}, "Take it: https://q.test/gift/X now"},
      {{{"en", "Take it"}}, "Take it https://q.test/gift/X"},
      {{{"en", "   "}}, ""},
      {{{"de", "Nimm es"}}, "Nimm es https://q.test/gift/X"},
      {{{"de", "Nimm es"}, {"fr", "Prends"}}, ""},
      {{}, ""}};
  for (const auto& c : cases) {
    gift.shareText = c.texts;
    const std::string expected = c.expected.empty()
                                     ? tr("gift_share_text", {{"term", "3 m"}, {"link", gift.link}})
                                     : c.expected;
    EXPECT_EQ(giftShareTextIn(gift, "en", "3 m"), expected) << ::testing::PrintToString(c.texts);
  }

  // The text is trimmed and the link is cut out of it, because it already travels in the url
  // parameter: only "Hi" remains.
  EXPECT_EQ(
      giftShareUri(GiftShareChannel::telegram, "https://q.test/g", "S", "  Hi https://q.test/g  "),
      EndpointConfig::current().shareWeb.telegram +
          "/share/url?url=https%3A%2F%2Fq.test%2Fg&text=Hi");
  // Here the text goes out just as given, without the separate link argument, so a caller must
  // already have put the link into the text.
  EXPECT_EQ(giftShareUri(GiftShareChannel::whatsapp, "l", "S", "a b"),
            EndpointConfig::current().shareWeb.whatsapp + "/?text=a%20b");
  // The & in the subject must be escaped or it would start a new parameter. Apostrophes, brackets,
  // * and ~ stay as they are.
  EXPECT_EQ(giftShareUri(GiftShareChannel::email, "l", "Sub & j", "it's (ok)*~"),
            "mailto:?subject=Sub%20%26%20j&body=it's%20(ok)*~");
  EXPECT_EQ(giftShareUri(GiftShareChannel::sms, "l", "S", "x"), "sms:?&body=x");
  // A QR code is shown on screen and has no address to launch, so the result is empty.
  EXPECT_FALSE(giftShareUri(GiftShareChannel::qr, "l", "S", "x"));

  // The sixteen-letter code loses its separators and is regrouped by four. In the short "ab-cd"
  // the hyphen stays and counts as a character, giving "AB-C" and then "D". Groups count
  // characters, not bytes: "ölbaum" splits after the a, although ö takes two bytes.
  const std::pair<const char*, const char*> codes[] = {
      {"abcd-efgh ijkl_mnop", "ABCD-EFGH-IJKL-MNOP"},
      {"ab-cd", "AB-C-D"},
      {"short", "SHOR-T"},
      {"ölbaum", "ÖLBA-UM"},
      {"", ""}};
  for (const auto& [code, formatted] : codes) EXPECT_EQ(GiftCode::format(code), formatted) << code;

  // The variable is a list split at commas, in which an entry may be left empty; the second one is
  // WhatsApp's. Its trailing slash is dropped, since giftShareUri adds "/?text=" itself.
  EXPECT_EQ(EndpointConfig::fromEnvironment([](const char* name) -> std::optional<std::string> {
              if (std::string(name) == "QUELVO_SHARE_WEB_BASES") return ",https://wa.test/";
              return std::nullopt;
            }).shareWeb.whatsapp,
            "https://wa.test");
}

}  // namespace
}  // namespace quelvo::testing

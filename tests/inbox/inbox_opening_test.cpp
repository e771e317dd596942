// A tap on an inbox entry: a VPN payload queues its opening (only untrimmed) and a ticket payload
// offers the support page.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "notice_sheet_fixture.h"
#include "pages/announcements_page.h"
#include "services/notifications/vpn_open_action.h"
#include "utils/my_navigator.h"

namespace quelvo::testing {
namespace {

class InboxOpening : public NoticeSheetTest {
 protected:
  // The queued opening is cleared before and after each test, so one test's opening cannot be
  // taken for another's.
  void SetUp() override {
    NoticeSheetTest::SetUp();
    VpnOpenAction::resetForTest();
  }
  void TearDown() override {
    VpnOpenAction::resetForTest();
    NoticeSheetTest::TearDown();
  }
  // Id 21 is the one that the read request is checked for. The body is derived from the title, so
  // a test can recognise the sheet by its text.
  void seedOne(const std::string& title, const std::string& payload) {
    auto n = fakes::inboxNotificationRow(21, title, isoAgo(std::chrono::seconds(30)));
    n["payload"] = payload;
    n["body"] = "Body of " + title;
    seedNotifications("acc-1", nlohmann::json::array({n}));
  }
  // Waits for the row to appear, then for the page's transition to end, before it taps. A failed
  // wait leaves this helper but not the calling test.
  void openAndTap(const std::string& title) {
    (void)MyNavigator::pushToRightRaw(navigator->context(), "Announcements Page",
                                      MakeAnnouncementsPage());
    ASSERT_TRUE(until([&] { return t.findText(title) != nullptr; }));
    settleTransitions();
    t.tap(byText(title));
  }
  // Taps reach a page or sheet once its transition has ended.
  void settleTransitions() {
    for (int i = 0; i < 4; ++i) t.pump(Duration(150));
  }
  // Preferences open as a task, so the main loop has to run until it is done. The result is empty
  // while no opening is stored.
  std::optional<std::string> pendingVpn() {
    Task<Prefs*> opening = Prefs::instance();
    EXPECT_TRUE(runMainLoopUntil([&] { return opening.done(); }));
    return opening.get()->getString(kPendingVpnOpenKey);
  }
};

TEST_F(InboxOpening, AVpnPayloadQueuesItsOpeningAndABlankInFrontShowsTheText) {
  seedOne("Server ready", "vpn:5");
  openAndTap("Server ready");
  // The opening is stored some time after the tap, so it is polled instead of read once.
  ASSERT_TRUE(until([&] { return pendingVpn().has_value(); }));
  // The account is stored beside the id, and the id is kept as text.
  EXPECT_EQ(pendingVpn(), R"({"id":"5","owner":"acc-1"})");
  EXPECT_FALSE(sheetShown());
  EXPECT_EQ(sent("POST", "/notifications/21/read"), 1u);
}

TEST_F(InboxOpening, ALeadingBlankMakesAVpnPayloadPlainText) {
  // The blank in front stops the payload from being read as a VPN link: the sheet shows the body
  // and nothing is queued.
  seedOne("Server ready", " vpn:5");
  openAndTap("Server ready");
  ASSERT_TRUE(until([&] { return sheetShown(); }));
  EXPECT_TRUE(t.findText("Body of Server ready"));
  EXPECT_FALSE(pendingVpn());
}

TEST_F(InboxOpening, ATicketPayloadOffersTheSupportPage) {
  // Unlike the VPN payload, this one is recognised with blanks after the colon and at the end.
  seedOne("Support replied", "support_ticket: S00123456 ");
  openAndTap("Support replied");
  ASSERT_TRUE(until([&] { return t.exists(Key("notice-action-support")); }));
  // The button exists before the sheet has come to rest, and a tap during the transition would
  // miss it.
  settleTransitions();
  t.tap(Key("notice-action-support"));
  ASSERT_TRUE(until([&] { return top() == "Support Page"; }));
}

}  // namespace
}  // namespace quelvo::testing

// Home's bell (its badge follows the unread total and the sign-in) and the once-per-account popup
// with its personal-plan alternative.
#include "widgets/announcement_bell.h"

#include <gtest/gtest.h>

#include <mutex>

#include "fakes/free_vpn_routes.h"
#include "localization/translations.h"
#include "notice_sheet_fixture.h"
#include "widgets/announcements/announcement_popup.h"
#include "widgets/announcements/upsell_alt_button.h"

namespace quelvo::testing {
namespace {

// Runs the bell on the signed-in account acc-1 and drives its badge through the announcements
// feed, not by setting a count on the widget.
class AnnouncementBellTest : public NoticeSheetTest {
 protected:
  // Replaces the account's rows with count unread ones, ids from 500 up and row 0 the newest. The
  // refresh is forced because the tests seed twice in a row, and a plain refresh so soon after the
  // last fetch would send nothing.
  void seedUnread(int count) {
    nlohmann::json rows = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
      rows.push_back(fakes::inboxAnnouncementRow(500 + i, "News " + std::to_string(i),
                                                 isoAgo(std::chrono::minutes(1 + i))));
    seedAnnouncements("acc-1", rows);
    await(Announcements::refresh(true));
  }
  // Pumps first so that the widget has rebuilt with the latest count. A missing badge reads as an
  // empty string, the same text announcementBellBadge gives for zero.
  std::string badge() {
    t.pump();
    return t.exists(Key("announcement-bell-badge")) ? t.textOf(Key("announcement-bell-badge"))
                                                    : std::string();
  }
};

TEST_F(AnnouncementBellTest, TheBadgeFollowsTheUnreadTotalAndTheSignIn) {
  EXPECT_EQ(announcementBellBadge(0), "");
  EXPECT_EQ(announcementBellBadge(9), "9");
  EXPECT_EQ(announcementBellBadge(10), "9+");
  t.pumpWidget(Center(MakeAnnouncementBell()));
  EXPECT_TRUE(t.exists(Key("announcement-bell")));
  EXPECT_EQ(badge(), "");

  // Nine is the last count shown as a number; ten is the first that turns into 9+.
  seedUnread(9);
  EXPECT_EQ(badge(), "9");
  seedUnread(10);
  EXPECT_EQ(badge(), "9+");
  // A read made elsewhere lowers it at once.
  for (int i = 0; i < 2; ++i) await(Announcements::markRead(Announcements::items().value()[i]));
  // Ten unread less the two just marked leaves 8, so the text turns from 9+ back into a number.
  EXPECT_EQ(badge(), "8");

  // Without an account the whole bell goes, not just its badge.
  signOut();
  t.pump();
  EXPECT_FALSE(t.exists(Key("announcement-bell")));
  signIn("acc-1");
  t.pump();
  EXPECT_TRUE(t.exists(Key("announcement-bell")));
}

class AnnouncementPopupTest : public NoticeSheetTest {
 protected:
  // Marks row 77 as a popup. An empty link leaves out both the label and the address of the
  // action, and the popup then falls back to its plain confirm button.
  void seedPopup(std::string link, std::string body = "Short body") {
    auto row = fakes::inboxAnnouncementRow(77, "Pop", isoAgo(std::chrono::minutes(5)));
    row["popup"] = true;
    row["body"] = std::move(body);
    if (!link.empty()) {
      row["cta_label"] = "Get shared";
      row["cta_url"] = std::move(link);
    }
    seedAnnouncements("acc-1", nlohmann::json::array({row}));
    await(Announcements::refresh(true));
  }
  bool popupShown() const { return t.exists(Key("announcement-popup")); }
};

TEST_F(AnnouncementPopupTest, ThePersonalAlternativeShowsItsPlainLabelUntilTheUpsellArrives) {
  // The handler takes this mutex before it answers, so holding it in the test keeps the
  // capabilities answer back. It is shared because the route keeps its own copy of the handler.
  auto gate = std::make_shared<std::mutex>();
  backend->on("GET", "/free-vpn/capabilities", [gate](const fakes::FakeRequest&) {
    std::lock_guard open(*gate);
    return fakes::FakeResponse::success(fakes::freeVpnSampleCapabilities());
  });
  seedPopup("quelvovpn://order?plan=shared&alt=personal");
  // Locked before the popup opens, so the answer cannot arrive before the plain label has been
  // checked.
  std::unique_lock hold(*gate);
  auto shown = maybeShowAnnouncementPopup();
  ASSERT_TRUE(until([&] { return t.exists(Key(kUpsellAltPersonalKey)); }));
  EXPECT_EQ(t.textOf(Key(kUpsellAltPersonalKey)), tr("free_period_cta_personal"));
  hold.unlock();
  ASSERT_TRUE(until(
      [&] { return t.textOf(Key(kUpsellAltPersonalKey)) != tr("free_period_cta_personal"); }));
  // The label has changed, but not to the trial wording; the catalog opened below must agree and
  // carry no trial offer.
  EXPECT_NE(t.textOf(Key(kUpsellAltPersonalKey)), tr("free_period_cta_personal_trial"));

  t.tap(Key(kUpsellAltPersonalKey));
  ASSERT_TRUE(until([&] { return shown.done(); }));
  ASSERT_TRUE(until([&] { return !noticeSheetCatalogs().empty(); }));
  EXPECT_FALSE(noticeSheetCatalogs().back().trialOffer);
  pumpUntil([&] { return sent("POST", "/announcements/77/clicked") == 1u; });
}

TEST_F(AnnouncementPopupTest, TheCrossDismissesForGoodAndALongBodyIsCut) {
  std::string body;
  for (int i = 0; i < 20; ++i) body += "Line " + std::to_string(i) + "\n";
  seedPopup("", body);
  auto shown = maybeShowAnnouncementPopup();
  ASSERT_TRUE(until([&] { return popupShown(); }));
  EXPECT_FALSE(t.exists(Key(kUpsellAltPersonalKey)));
  EXPECT_EQ(t.textOf(Key("announcement-popup-primary")), tr("announcements_got_it"));
  // Eight lines of 15 px text, whatever the font's exact leading; twenty would be far taller.
  const double height = t.sizeOf(Key("announcement-popup-body")).height;
  // The two bounds work out at 194 and 147 px. Eight lines at a leading of 1.4 take 168 px and
  // pass, while twenty would take 420.
  EXPECT_LE(height, 8 * 15 * 1.6 + 2);
  EXPECT_GT(height, 7 * 15 * 1.4);

  t.tap(Key("announcement-popup-close"));
  ASSERT_TRUE(until([&] { return shown.done(); }));
  pumpUntil([&] { return sent("POST", "/announcements/77/dismissed") == 1u; });
  // The second call must finish by itself without showing anything, since the dismissal has been
  // recorded.
  auto again = maybeShowAnnouncementPopup();
  ASSERT_TRUE(until([&] { return again.done(); }));
  EXPECT_FALSE(popupShown());
}

}  // namespace
}  // namespace quelvo::testing

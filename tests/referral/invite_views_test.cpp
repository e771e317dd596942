// The invite offer banner over the link memory and the invite sheet after payment, headless: the
// plan label and chip, the server switch and the dismissal, the bodies and the tiers line, copy,
// share (dismissed, and a second tap while it runs), and the wiring that installs them.
#include <gtest/gtest.h>

#include "pages/home/home_listeners.h"
#include "pages/sharing/sharing_wiring.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "services/referral_links.h"
#include "sharing/sharing_pages_fixture.h"
#include "widgets/invite_friend_sheet.h"
#include "widgets/referral/invite_offer_banner.h"

namespace quelvo::testing {
namespace {

using json = nlohmann::json;

// Rates are in basis points, so 500 stands for 5% and 750 for 7.5%. The tiers are fixed at 500 and
// 1000, which makes 1000 the top rate in each summary built here; the tests vary the account's own
// rate, the first-payment rate and the promo. The parsed summary is dereferenced at once, so the
// JSON has to stay one that fromJson accepts.
ReferralSummary inviteViewsSummary(int64_t rate, int64_t first, bool promo) {
  json s = {{"code", "QV42"},
            {"link", "https://quelvovpn.test/r/QV42"},
            {"rate_bps", rate},
            {"first_payment_rate_bps", first},
            {"tiers", {{{"level", 1}, {"rate_bps", 500}}, {{"level", 2}, {"rate_bps", 1000}}}}};
  if (promo)
    s["invitee_promo"] = {{"code", "F20"}, {"percent", 20}, {"enabled", true}, {"available", true}};
  return *ReferralSummary::fromJson(s);
}

TEST(InviteTexts, RatesBodiesAndTheTiersLine) {
  // A whole percent carries no decimals (500 gives "5"), and other rates keep one decimal: 333 is
  // 3.33% and shows as "3.3".
  EXPECT_EQ(inviteRateText(500), "5");
  EXPECT_EQ(inviteRateText(750), "7.5");
  EXPECT_EQ(inviteRateText(333), "3.3");
  EXPECT_EQ(inviteTopRate(inviteViewsSummary(500, 0, false)), 1000);
  EXPECT_EQ(inviteTiersKey(inviteViewsSummary(500, 0, false)), "invite_after_payment_tiers");
  // A first-payment rate above zero moves both the tiers line and the body to their "_v2" texts.
  EXPECT_EQ(inviteTiersKey(inviteViewsSummary(500, 2500, false)), "invite_after_payment_tiers_v2");
  // The rate of 1000 already equals the top tier, so there is nothing higher to promise and no
  // tiers key comes back.
  EXPECT_FALSE(inviteTiersKey(inviteViewsSummary(1000, 0, false)));
  EXPECT_EQ(inviteBodyKey(inviteViewsSummary(500, 0, true)), "invite_after_payment_body_promo");
  EXPECT_EQ(inviteBodyKey(inviteViewsSummary(500, 0, false)), "invite_after_payment_body_plain");
  EXPECT_EQ(inviteBodyKey(inviteViewsSummary(500, 2500, true)),
            "invite_after_payment_body_promo_v2");
  EXPECT_EQ(inviteBodyKey(inviteViewsSummary(500, 2500, false)),
            "invite_after_payment_body_plain_v2");
  ReferralSummary unavailable = inviteViewsSummary(500, 0, true);
  // A promo that is present and enabled but not available counts as no promo, so the body falls
  // back to the plain text.
  unavailable.inviteePromo->available = false;
  EXPECT_EQ(inviteBodyKey(unavailable), "invite_after_payment_body_plain");
}

// The prefs, the link memory and the server switch outlive a single test, so the constructor puts
// them in a known state before the test body runs.
class InviteViewsTest : public SharingPagesTest {
 protected:
  InviteViewsTest() {
    Prefs::resetForTest();
    ReferralLinks::resetForTest();
    InviteOfferBanner::serverEnabled().setValue(true);
  }
  ~InviteViewsTest() override {
    // The empty box replaces the page first, so no banner is mounted any more when the switch and
    // the link memory change under it.
    tester.pumpWidget(SizedBox(0, 0));
    InviteOfferBanner::serverEnabled().setValue(true);
    ReferralLinks::resetForTest();
  }
  // Runs the test loop through until() until the task is done, then takes its result. Tasks here
  // need the loop to turn, so calling get() straight after starting one would be too early.
  template <class T>
  T wait(Task<T> task) {
    until([&] { return task.done(); });
    return task.get();
  }
  void wait(Task<void> task) {
    until([&] { return task.done(); });
  }
  void openBanner() {
    // The callback counts taps on the offer's order button, so a test can tell one order from two.
    open("Banner", make<InviteOfferBanner>([this](BuildContext&) { ++orders; }));
  }
  int orders = 0;
};

TEST_F(InviteViewsTest, TheBannerShowsThePlanAndDiscountAndFollowsTheSwitchAndTheDismissal) {
  // No percent is stored beside this code, so the 25 on the chip comes from the digits at the end
  // of SPRING25.
  wait(PromoLinks::save("SPRING25"));
  wait(ReferralLinks::instance().setPendingPlan("choice"));
  openBanner();
  ASSERT_TRUE(untilKey("invite-offer-chip"));
  EXPECT_EQ(tester.textOf(Key("invite-offer-plan")), "PERSONAL / SHARED");
  EXPECT_EQ(tester.textOf(Key("invite-offer-chip")),
            tr("invite_offer_discount", {{"percent", "25"}}));

  // Switching the offer off hides the banner without recording a dismissal. That is why switching
  // it on again brings the banner back for the same plan.
  InviteOfferBanner::serverEnabled().setValue(false);
  settle();
  EXPECT_FALSE(showsKey("invite-offer-cta"));
  EXPECT_FALSE(wait(ReferralLinks::instance().inviteBannerDismissed()));
  InviteOfferBanner::serverEnabled().setValue(true);
  settle();
  tester.tap(Key("invite-offer-cta"));
  EXPECT_EQ(orders, 1);

  tester.tap(Key("invite-offer-close"));
  // The banner goes once the dismissal has been handled, so the test polls for its absence instead
  // of checking right after the tap.
  ASSERT_TRUE(until([&] { return !tester.exists(Key("invite-offer-cta")); }));
  // Whole lists are compared, so a second event for the same tap would fail here as well as a
  // wrong plan.
  EXPECT_EQ(propsOf("invite_offer_dismissed"), (std::vector<json>{json{{"plan", "choice"}}}));
  EXPECT_EQ(propsOf("invite_offer_clicked"), (std::vector<json>{json{{"plan", "choice"}}}));
  wait(ReferralLinks::instance().setPendingPlan("shared"));
  ASSERT_TRUE(untilKey("invite-offer-cta")) << "a new plan after a close shows it again";
  EXPECT_EQ(tester.textOf(Key("invite-offer-plan")), "SHARED");
}

TEST_F(InviteViewsTest, APromoCodeWithoutAPercentShowsTheCode) {
  // WELCOME has no digits to read a percent from, so the chip names the code itself.
  wait(PromoLinks::save("WELCOME"));
  wait(ReferralLinks::instance().setPendingPlan("personal"));
  openBanner();
  ASSERT_TRUE(untilKey("invite-offer-chip"));
  EXPECT_EQ(tester.textOf(Key("invite-offer-chip")),
            tr("invite_offer_code", {{"code", "WELCOME"}}));
}

// Opens the sheet on top of the banner fixture and records what it reports. The test holds its own
// reference to the session, so the acted flag can be read whatever the sheet does with its copy.
class InviteSheetTest : public InviteViewsTest {
 protected:
  void openSheet(ReferralSummary summary) {
    offer.accountKey = "acc-1";
    offer.summary = std::move(summary);
    // The task is kept in a member because it ends when the sheet closes; its result is the exit
    // the user chose.
    showing.emplace(showInviteFriendSheet(
        &navigator(), offer, session, [this](const std::string& name, nlohmann::ordered_json p) {
          // Properties are stored as dumped text, which a test parses again when it needs single
          // fields.
          sent.emplace_back(name, p.dump());
        }));
    settle();
    ASSERT_TRUE(showsKey("invite-friend-sheet"));
  }
  InviteOffer offer;
  std::shared_ptr<InviteSheetSession> session = std::make_shared<InviteSheetSession>();
  std::optional<Task<std::optional<InviteSheetExit>>> showing;
  std::vector<std::pair<std::string, std::string>> sent;
};

TEST_F(InviteSheetTest, TheTiersLineCopyAndTheExits) {
  openSheet(inviteViewsSummary(500, 0, false));
  // The top tier of 1000 basis points is put into the text as "10".
  EXPECT_EQ(tester.textOf(Key("invite-friend-tiers")),
            tr("invite_after_payment_tiers", {{"top", "10"}}));
  // The sheet shows the link without its scheme, while the clipboard gets the full link, which can
  // be opened where it is pasted.
  EXPECT_EQ(tester.textOf(Key("invite-friend-link")), "quelvovpn.test/r/QV42");
  tester.tap(Key("invite-friend-copy"));
  ASSERT_TRUE(untilKey("invite-friend-copied"));
  EXPECT_EQ(platform.clipboard->text, "https://quelvovpn.test/r/QV42");
  EXPECT_TRUE(session->acted);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "invite_friend_copied");
  tester.tap(Key("invite-friend-details"));
  settle();
  ASSERT_TRUE(showing->done());
  EXPECT_EQ(showing->get(), InviteSheetExit::details);
}

TEST_F(InviteSheetTest, ADismissedShareIsNotActedAndASecondTapWaits) {
  openSheet(inviteViewsSummary(1000, 0, false));
  EXPECT_FALSE(showsKey("invite-friend-tiers"));
  tester.tap(Key("invite-friend-share"));
  // The single event checked further down shows that this tap neither opened a second share nor
  // queued one.
  tester.tap(Key("invite-friend-share"));  // while the first share runs: nothing more starts
  ASSERT_TRUE(untilKey("share-sheet-text"));
  settle();
  // This pops the share sheet alone; the invite sheet beneath stays open and still takes the "not
  // now" tap below.
  navigator().maybePop();  // the share sheet is dismissed
  ASSERT_TRUE(until([&] { return !sent.empty(); }));
  settle();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "invite_friend_shared");
  const json props = json::parse(sent[0].second);
  EXPECT_EQ(props["result"].get<std::string>(), "dismissed");
  EXPECT_EQ(props["method"].get<std::string>(), "system_share");
  // A dismissed share is still reported as an event but does not count as acting on the invite,
  // unlike the copy in the test above.
  EXPECT_FALSE(session->acted);
  tester.tap(Key("invite-friend-not-now"));
  settle();
  EXPECT_EQ(showing->get(), InviteSheetExit::notNow);
}

TEST_F(InviteViewsTest, SignOutResetsTheMemoryThroughTheHomeListener) {
  installReferralNeighbours();
  wait(ReferralLinks::instance().markAttached());
  // The flag is confirmed as set first, so its later absence can be put down to the reset and not
  // to a write that never happened.
  ASSERT_TRUE(Prefs::current()->getBool(kReferralAttachedOnceKey).value_or(false));
  // The reset is started through the seam that installReferralNeighbours() filled, and the test
  // gets no task back to wait on, so it polls the stored flag instead.
  homeListenerSeams().resetReferralLinks();
  ASSERT_TRUE(
      until([&] { return !Prefs::current()->getBool(kReferralAttachedOnceKey).value_or(false); }));
  EXPECT_TRUE(inviteSheetSeams().available());
}

}  // namespace
}  // namespace quelvo::testing

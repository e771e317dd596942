// The referral page, its payout sheet and spend dialog, the invite offer banner and the invite
// sheet after payment against the fake backend, each saved in the build directory:
// referral_page.png, referral_invite.png, referral_tab_people/_rewards/_payouts.png,
// referral_payout_error.png, referral_spend.png, referral_error.png, referral_banner.png,
// invite_friend_sheet.png and invite_friend_copied.png.
#include <nlohmann/json.hpp>

#include "channels/binary_messenger.h"
#include "channels/clipboard.h"
#include "channels/plugin_registry.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/settings/referral_page.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "services/referral_links.h"
#include "support/screen_shots.h"
#include "widgets/invite_friend_sheet.h"
#include "widgets/others/primary_background.h"
#include "widgets/referral/invite_offer_banner.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using json = nlohmann::json;

// Fuller than a page needs at the least, so that the rate, tier, reserve and weekly payout parts
// have something to draw. The numbers agree with each other: tier 3 needs 10 and 4 are active,
// which leaves the 6 in next_tier_at. The invite sheet's offer is read from the same json.
json referralScreensSummary() {
  return {{"code", "QVDEMO42"},
          {"link", "https://quelvovpn.test/r/QVDEMO42"},
          {"invite_plan", "personal"},
          {"invite_plans",
           {{{"plan", "personal"}, {"available", true}},
            {{"plan", "shared"}, {"available", false}, {"reason", "sold_out"}},
            {{"plan", "choice"}, {"available", true}}}},
          {"invited", 7},
          {"active", 4},
          {"tier", 2},
          {"rate_bps", 1000},
          {"first_payment_rate_bps", 2500},
          {"next_tier", 3},
          {"next_tier_at", 6},
          {"next_tier_rate", 1500},
          {"balance", 24.5},
          {"can_spend", true},
          {"reserved_payments",
           {{{"invoice_id", 9041}, {"bonus_amount", 3.5}, {"payment_url", "https://q.test/pay"}}}},
          {"pending", 6.25},
          {"earned", 45.75},
          {"hold_days", 14},
          {"min_payout", 10.0},
          {"tiers",
           {{{"level", 1}, {"min_count", 0}, {"rate_bps", 500}},
            {{"level", 2}, {"min_count", 3}, {"rate_bps", 1000}},
            {{"level", 3}, {"min_count", 10}, {"rate_bps", 1500}}}},
          {"invitee_promo",
           {{"code", "QVDEMO20"}, {"percent", 20}, {"enabled", true}, {"available", true}}},
          {"weekly_payout", {{"threshold", 25.0}}},
          {"payout_wallet", {{"address", "TQ1xyzABCDEFGHJKLMNPQRSTUVWXYZ9876"}}}};
}

// Takes what the sheet copies (the window's own clipboard is not part of these shots).
class ReferralScreensClipboard : public Clipboard {
 public:
  Task<std::optional<std::string>> readText() override { return readyTask(text); }
  // Reports success each time, so the sheet goes on to its copied state.
  bool writeText(std::string t) override {
    text = std::move(t);
    return true;
  }
  // Empty until the first copy, which tells "nothing copied" apart from an empty text.
  std::optional<std::string> text;
};

// Real screens with a fake backend behind them. The shared parts (MyAPI, Prefs, ReferralLinks) are
// reset before each test, then pointed at this fixture's backend and signed in with a token made
// here.
class ReferralScreens : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A skip in the base SetUp() returns from that function alone, so it has to be asked for here.
    // Otherwise the backend would be started for a test that does not run.
    if (IsSkipped()) return;
    MyAPI::resetForTest();
    Prefs::resetForTest();
    ReferralLinks::resetForTest();
    backend = fakes::FakeBackend::started();
    // Set after the reset above, which would otherwise come between the hook and its use. It
    // refers to this fixture, so TearDown() resets MyAPI while the backend is still there.
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    fakes::JwtClaims c;
    // An hour ahead by the scheduler's clock rather than the system's, given in seconds since the
    // epoch.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "demo@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    backend->on("GET", "/referral", FakeResponse::success(referralScreensSummary()));
    // The second person has no purchases and no "earned" field, so both kinds of row are drawn.
    backend->on("GET", "/referral/people",
                FakeResponse::success({{"items",
                                        {{{"email_masked", "a***@example.test"},
                                          {"joined_at", "2026-11-03T10:00:00Z"},
                                          {"purchases", 2},
                                          {"earned", 12.5}},
                                         {{"email_masked", "b***@example.test"},
                                          {"joined_at", "2026-12-01T10:00:00Z"},
                                          {"purchases", 0}}}}}));
    // One reward available from a first payment and one reversed that has no kind.
    backend->on("GET", "/referral/rewards",
                FakeResponse::success({{"items",
                                        {{{"id", 1},
                                          {"email_masked", "a***@example.test"},
                                          {"rate_bps", 2500},
                                          {"amount", 7.5},
                                          {"status", "available"},
                                          {"kind", "first"},
                                          {"created_at", "2026-11-05T10:00:00Z"}},
                                         {{"id", 2},
                                          {"email_masked", "c***@example.test"},
                                          {"rate_bps", 1000},
                                          {"amount", 2.0},
                                          {"status", "reversed"},
                                          {"created_at", "2026-11-20T10:00:00Z"}}}}}));
    // One paid and one still requested, so the shot of this tab shows a finished payout beside an
    // open one.
    backend->on("GET", "/referral/payouts",
                FakeResponse::success({{"items",
                                        {{{"id", 301},
                                          {"amount", 15.0},
                                          {"destination", "4111 **** **** 1111"},
                                          {"status", "paid"},
                                          {"requested_at", "2026-11-02T09:30:00Z"}},
                                         {{"id", 302},
                                          {"amount", 10.0},
                                          {"destination", "TQ1x…9876"},
                                          {"status", "requested"},
                                          {"requested_at", "2026-12-20T09:30:00Z"}}}}}));
    // A request for a payout is refused here, which brings up the error that the sheet's shot
    // needs.
    backend->on("POST", "/referral/payouts", FakeResponse::refusal(409, "no balance"));
    backend->on(
        "GET", "/services/active",
        FakeResponse::json(
            200,
            {{"status", "success"},
             {"data",
              json::array({{{"id", "1485"}, {"location", "Amsterdam"}, {"label", "Home VPN"}}})}}));
    backend->on("GET", "/services/suspended", FakeResponse::success(json::array()));
  }
  // The screens are taken down first, then the state they use; the backend goes last, with the
  // fixture's members.
  void TearDown() override {
    ScreenTest::TearDown();
    ReferralLinks::resetForTest();
    MyAPI::resetForTest();
  }
  // Scrolls the page with the wheel until the control is wholly inside the window.
  bool scrollTo(const std::string& key) {
    // Up to 40 wheel steps of 120. The control has to lie between 60 and 700, so one taller than
    // 640 can never fit and ends in false, as does a key that is not on the page.
    for (int i = 0; i < 40; ++i) {
      // Looked up again in each round, because the scroll before may have moved or rebuilt it.
      Element* e = driver->find(key);
      if (!e) return false;
      const Rect r = e->globalRect();
      if (r.top() >= 60 && r.bottom() <= 700) return true;
      // Scrolls back up when the top edge is above 60, otherwise further down. One call can
      // therefore reach controls on either side of the present position.
      host->view().pointerScroll({200, 360}, {0, r.top() < 60 ? -120.0 : 120.0});
      settle();
    }
    return false;
  }
  std::unique_ptr<fakes::FakeBackend> backend;
};

TEST_F(ReferralScreens, ThePageItsTabsThePayoutSheetAndTheSpendDialog) {
  open("Referral Page", MakeReferralPage());
  ASSERT_TRUE(settleOn("referral-rate-first"));
  // Each shot is a check as well as a picture: the value returned for the given colour must pass a
  // small bound.
  EXPECT_GT(shoot("referral_page.png", 0x8B5CF6, 30), 0.0005);  // the violet badge and bar

  ASSERT_TRUE(scrollTo("referral-share"));
  settle();
  EXPECT_GT(shoot("referral_invite.png", 0x8B5CF6, 30), 0.0005);

  // In the order of the tab keys, so index i gives both the key to tap and the file's name.
  const char* tabs[] = {"people", "rewards", "payouts"};
  for (int i = 0; i < 3; ++i) {
    // Repeated for each tab, because a tap needs the control inside the window and the content
    // below changes with the tab.
    ASSERT_TRUE(scrollTo("referral-tab-" + std::to_string(i)));
    ASSERT_TRUE(driver->tap("referral-tab-" + std::to_string(i)));
    settle();
    const std::string name = std::string("referral_tab_") + tabs[i] + ".png";
    EXPECT_GT(shoot(name.c_str(), 0x6FD39B, 30), 0.00005) << name;  // green money
  }

  ASSERT_TRUE(scrollTo("referral-payout-request"));
  ASSERT_TRUE(driver->tap("referral-payout-request"));
  ASSERT_TRUE(settleOn("referral-payout-destination"));
  // The amount is left as prefilled from the balance, 24.5. That is above the minimum 10.0, so the
  // submit gets past the sheet's own checks and reaches the 409.
  ASSERT_TRUE(driver->type("referral-payout-destination", "4111111111111111"));
  ASSERT_TRUE(driver->tap("referral-payout-submit"));
  ASSERT_TRUE(settleOn("referral-payout-error"));
  EXPECT_GT(shoot("referral_payout_error.png", 0xF06B6B, 30), 0.0001);
  // The refusal leaves the sheet open, so it has to be closed before the page under it can be
  // scrolled and tapped.
  rootNavigator()->maybePop();
  settle();

  ASSERT_TRUE(scrollTo("bonus-services"));
  ASSERT_TRUE(driver->tap("bonus-services"));
  // 1485 is the service in the active list; the suspended list is empty. The dialog has to load
  // them before the row appears.
  ASSERT_TRUE(settleOn("bonus-service-1485"));
  EXPECT_GT(shoot("referral_spend.png", 0xFFFFFF, 10), 0.001);
  rootNavigator()->maybePop();
  settle();
  backToFirst();
}

TEST_F(ReferralScreens, AFailedFirstLoadShowsTheErrorState) {
  // Replaces the summary's answer alone. People, rewards and payouts would still succeed, so a
  // failed summary is enough to bring up the retry state.
  backend->on("GET", "/referral", FakeResponse::refusal(503, "The programme is paused"));
  open("Referral Page", MakeReferralPage());
  ASSERT_TRUE(settleOn("referral-retry"));
  EXPECT_GT(shoot("referral_error.png", 0xFFFFFF, 10), 0.0005);
  backToFirst();
}

TEST_F(ReferralScreens, TheInviteBannerAndTheInviteSheetBeforeAndAfterCopy) {
  // The promo code and the pending plan are stored first, and each task is run to its end, because
  // the banner shows what is already saved when it opens.
  Task<void> saving = PromoLinks::save("SPRING25");
  ASSERT_TRUE(runMainLoopUntil([&] { return saving.done(); }));
  Task<void> planning = ReferralLinks::instance().setPendingPlan("choice");
  ASSERT_TRUE(runMainLoopUntil([&] { return planning.done(); }));
  open("Invite Banner",
       PrimaryBackground(Align({.alignment = Alignment::bottomCenter(),
                                .child = Padding(EdgeInsets::all(16),
                                                 make<InviteOfferBanner>([](BuildContext&) {}))})));
  ASSERT_TRUE(settleOn("invite-offer-chip"));
  // The pending plan "choice" is shown as the two plans it lets the friend pick from.
  EXPECT_TRUE(driver->shows("PERSONAL / SHARED", "invite-offer-plan"));
  EXPECT_GT(shoot("referral_banner.png", 0x8B5CF6, 30), 0.0005);
  backToFirst();

  // Built by hand instead of through the offer's own loading. The account key is the clientId in
  // the token, and the summary can be dereferenced at once because its json has a code.
  InviteOffer offer;
  offer.accountKey = "acc-1";
  offer.summary = *ReferralSummary::fromJson(referralScreensSummary());
  auto session = std::make_shared<InviteSheetSession>();
  // The task stays open for as long as the sheet does, so it is kept here and its result is read
  // after the sheet has closed.
  Task<std::optional<InviteSheetExit>> showing = showInviteFriendSheet(
      rootNavigator(), offer, session, [](const std::string&, nlohmann::ordered_json) {});
  InProcessMessenger messenger;
  PluginRegistry own(messenger);
  std::optional<ScopedPluginRegistry> installed;
  // Installed only when no registry is current, so an existing one is left in place. As installed
  // is declared after own, it is destroyed first and does not outlast the registry it refers to.
  if (!PluginRegistry::current()) installed.emplace(own);
  auto clipboard = std::make_shared<ReferralScreensClipboard>();
  // The sheet is already on its way by now; what counts is that the clipboard is provided before
  // the copy button is tapped.
  PluginRegistry::current()->provide<Clipboard>(clipboard);
  ASSERT_TRUE(settleOn("invite-friend-copy"));
  EXPECT_GT(shoot("invite_friend_sheet.png", 0x8B5CF6, 30), 0.001);
  ASSERT_TRUE(driver->tap("invite-friend-copy"));
  ASSERT_TRUE(settleOn("invite-friend-copied"));
  // Copying marks the session as acted on, though the sheet is still open.
  EXPECT_TRUE(session->acted);
  // The bare link is copied, with no text around it.
  EXPECT_EQ(clipboard->text, "https://quelvovpn.test/r/QVDEMO42");
  EXPECT_GT(shoot("invite_friend_copied.png", 0x6FD39B, 30), 0.0002);
  ASSERT_TRUE(driver->tap("invite-friend-not-now"));
  ASSERT_TRUE(runMainLoopUntil([&] { return showing.done(); }));
  // The exit names the button that closed the sheet; the copy before it shows in session->acted
  // instead.
  EXPECT_EQ(showing.get(), InviteSheetExit::notNow);
}

}  // namespace
}  // namespace quelvo::testing

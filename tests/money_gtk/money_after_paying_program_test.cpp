// After paying, the real program against quelvo-sim, driven as a screen reader would: a shared
// server bought while the free VPN runs leaves home on the running free VPN with the new server
// listed beside it; a redeemed gift's VPN is the one home selects; the trial's location change
// moves its route and counts the switch. A browser of the test's own takes the payment pages the
// program opens. Saves the pages as PNG files under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class AfterPayingProgram : public testing::LinkSignInProgram {
 protected:
  void SetUp() override {
    // The simulator's premium signing key, so the free tariff's signed profile connects.
    // The trial's checks and banner probes reach the simulator's own listeners on loopback.
    if (!startBus()) return;
    installBrowser();
    sim_ = std::make_unique<testing::SimulatorProcess>(true);
    startProgram(*sim_,
                 {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET",
                  "QUELVO_KESTRIX_SIGNING_KEYS", "QUELVO_KESTRIX_DOMAIN", "QUELVO_EXTRA_ROOTS_FILE",
                  "QUELVO_NOPAY_ALLOW_LOCAL_TARGETS", "QUELVO_NOPAY_CHECKS_ORIGIN"});
  }
  // The invoice of the last payment page the browser was handed, once one was.
  std::optional<std::string> lastInvoice() {
    std::optional<std::string> invoice;
    desktop_session::pollUntil(
        [&] {
          std::string opened = openedPages();
          const auto at = opened.rfind("/pay/");
          if (at == std::string::npos) return false;
          opened = opened.substr(at + 5);
          invoice = opened.substr(0, opened.find_first_of("\n?#"));
          return true;
        },
        20s);
    return invoice;
  }
  // Presses the checkout's Pay until the waiting page shows, and pays the order it opened.
  void payTheCheckout() {
    const std::string waiting = tr("purchase_awaiting_amount", {{"amount", ""}});
    ASSERT_TRUE(ProgramSession::pressUntil(tr("checkout_pay"), contains(waiting))) << lastTree_;
    const auto invoice = lastInvoice();
    ASSERT_TRUE(invoice) << openedPages();
    ASSERT_TRUE(pay(*invoice)) << *invoice;
  }
};

// free@ connects the free VPN, buys a shared server from the location list and pays it: back on
// home the free VPN is still the one connected and selected, the new server is listed, and no
// "Please select a location" stands beside "VPN ON".
TEST_F(AfterPayingProgram, ASharedServerBoughtWhileTheFreeVpnRunsLeavesHomeOnTheFreeVpn) {
  signInAs("free@quelvovpn.test", "after_paying_free_home_program.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(named(tr("tv_connect")))) << lastTree_;
  names(tr("tv_connect"));
  ASSERT_TRUE(waitFor(named("VPN ON"))) << lastTree_ << desktopLog().substr(0, 3000);
  const std::string shared = tr("free_period_cta_shared");
  ASSERT_TRUE(ProgramSession::pressUntil(tr("vpn_sheet_handle_open"), named(shared))) << lastTree_;
  ASSERT_TRUE(ProgramSession::pressUntil(shared, named(tr("checkout_pay")))) << lastTree_;
  payTheCheckout();
  if (HasFatalFailure()) return;

  // Paid, the waiting page gives way to home, which lists the new server.
  ASSERT_TRUE(waitFor(contains("Germany · Berlin"), 60s)) << lastTree_;
  ASSERT_TRUE(waitFor(named(tr("settings")))) << lastTree_;
  EXPECT_TRUE(shows("VPN ON")) << lastTree_;
  EXPECT_TRUE(shows(tr("vpn_sheet_connected"))) << lastTree_;
  EXPECT_FALSE(shows(tr("please_select_location"))) << lastTree_;
  shoot("after_paying_free_still_on_program.png");
  EXPECT_TRUE(app_->running());
}

// demo@ redeems a gift code on the gifts page and places it in Berlin: "Go to my VPNs" ends on
// home with the new Berlin VPN selected, not on the VPN that was selected before.
TEST_F(AfterPayingProgram, ARedeemedGiftsVpnIsSelectedOnHome) {
  signInDemo("after_paying_gift_home_program.png");
  if (HasFatalFailure()) return;
  ASSERT_FALSE(shows("Germany · Berlin")) << lastTree_;
  const std::string code = "SIMAVAILABLE0001";
  ASSERT_TRUE(ProgramSession::pressUntil(tr("gift_nav_title"), named(tr("gift_code_label"))))
      << lastTree_;
  ASSERT_EQ(setText(tr("gift_code_label"), code, code), std::optional<std::string>(code));
  ASSERT_TRUE(ProgramSession::pressUntil(tr("gift_code_open"), named(tr("gift_claim_button"))))
      << lastTree_;
  ASSERT_TRUE(
      ProgramSession::pressUntil(tr("gift_claim_button"), named(tr("gift_redeem_location_title"))))
      << lastTree_;
  ASSERT_TRUE(ProgramSession::pressUntil("Change city", named("Berlin"))) << lastTree_;
  const std::string activate = tr("gift_activate_in", {{"place", "Germany, Berlin"}});
  ASSERT_TRUE(pressUntil("Berlin", activate)) << lastTree_;
  ASSERT_TRUE(pressUntil(activate, tr("gift_redeem_to_vpns"))) << lastTree_;
  shoot("after_paying_gift_done_program.png");
  ASSERT_TRUE(ProgramSession::pressUntil(tr("gift_redeem_to_vpns"), named(tr("settings"))))
      << lastTree_;

  // Home's own row names the gift's VPN as the one selected.
  EXPECT_TRUE(waitFor(contains("Germany Berlin"), 30s)) << lastTree_;
  EXPECT_FALSE(shows("Netherlands Amsterdam")) << lastTree_;
  shoot("after_paying_gift_selected_program.png");
  EXPECT_TRUE(app_->running());
}

// trial@ starts the trial without payment from home and changes its location from the trial row's
// gear: the settings page and home name the new place, and the next change counts one switch
// fewer.
TEST_F(AfterPayingProgram, TheTrialsLocationChangeMovesItsRouteAndCountsTheSwitch) {
  signInAs("trial@quelvovpn.test", "after_paying_trial_home_program.png", tr("store_try_free"));
  if (HasFatalFailure()) return;
  const std::string tryIt = tr("nopay.a.cta_try");
  ASSERT_TRUE(ProgramSession::pressUntil(tr("trial_welcome_later"), named(tryIt))) << lastTree_;
  // Pressed again only until the trial is under way: a second press would start it again.
  ASSERT_TRUE(ProgramSession::pressUntil(tryIt, [](const std::string& n) {
    return n == kNopayPickingRoute || n.find("Frankfurt") != std::string::npos;
  })) << lastTree_;
  ASSERT_TRUE(waitFor(contains("Germany Frankfurt"), 60s)) << lastTree_;
  ASSERT_TRUE(waitFor(named("VPN ON"))) << lastTree_;
  ASSERT_TRUE(ProgramSession::pressUntil(tr("server_settings"), named(kNopayServerSettingsRoute)))
      << lastTree_;
  const auto left = [](int n) {
    return trPlural("nopay.a.switches_many", n, {{"n", std::to_string(n)}});
  };
  ASSERT_TRUE(ProgramSession::pressUntil(tr("change_location"), named(left(2)))) << lastTree_;
  // The row's name carries its measuring note after the country.
  const auto netherlands =
      waitFor([](const std::string& n) { return n.rfind("Netherlands", 0) == 0; });
  ASSERT_TRUE(netherlands) << lastTree_;
  ASSERT_TRUE(ProgramSession::pressUntil(*netherlands, named("Amsterdam"))) << lastTree_;
  std::string change = tr("change_location");
  std::transform(change.begin(), change.end(), change.begin(), ::toupper);
  // Pressed once: the switch spends one of the trial's changes. Applied, the picker closes.
  names(change);
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names();
        const auto has = [&](const std::string& n) {
          return std::find(now.begin(), now.end(), n) != now.end();
        };
        return !has(kNopayChangeLocationRoute) && has(kNopayServerSettingsRoute);
      },
      30s))
      << lastTree_ << sim_->log();
  // The settings page names the new place.
  EXPECT_TRUE(shows("Amsterdam")) << lastTree_;
  EXPECT_FALSE(shows("Frankfurt")) << lastTree_;
  shoot("after_paying_trial_moved_program.png");
  // The next change says what is left.
  ASSERT_TRUE(ProgramSession::pressUntil(tr("change_location"), named(kNopayChangeLocationRoute)))
      << lastTree_;
  EXPECT_TRUE(waitFor(named(tr("nopay.a.switches_one")))) << lastTree_;
  ASSERT_TRUE(ProgramSession::pressUntil(tr("back"), named(kNopayServerSettingsRoute)))
      << lastTree_;
  // Home's trial row names the new place.
  ASSERT_TRUE(ProgramSession::pressUntil(tr("back"), named(tr("settings")))) << lastTree_;
  EXPECT_TRUE(waitFor(contains("Netherlands Amsterdam"))) << lastTree_;
  EXPECT_FALSE(shows("Germany Frankfurt")) << lastTree_;
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace quelvo

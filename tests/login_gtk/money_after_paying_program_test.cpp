// After paying, the real program against quelvo-sim, driven as a screen reader would: a shared
// server bought while the free VPN runs leaves home on the running free VPN with the new server
// listed beside it. A browser of the test's own takes the payment pages the program opens. Saves
// the pages as PNG files under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class AfterPayingProgram : public testing::PayingProgram {
 protected:
  void SetUp() override {
    // The simulator's premium signing key, so the free tariff's signed profile connects.
    startPaying({"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET",
                 "QUELVO_KESTRIX_SIGNING_KEYS", "QUELVO_KESTRIX_DOMAIN"});
  }
  static Match contains(const std::string& part) {
    return [part](const std::string& n) { return n.find(part) != std::string::npos; };
  }
  bool shows(const std::string& name) {
    const auto now = names();
    return std::find(now.begin(), now.end(), name) != now.end();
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

}  // namespace
}  // namespace quelvo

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

}  // namespace
}  // namespace quelvo

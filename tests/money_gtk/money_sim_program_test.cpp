// The simulator as the service, walked in the real program as a screen reader would: the
// checkout names its place once; the free account's location picker offers the free tariff only
// once its saved route is deleted, and then first; an order paid on its page is listed among the
// payments with what it charged; a signed-in account without a VPN is offered the trial without
// payment. A browser of the test's own takes the payment pages the program opens. Saves the pages
// as PNG files under the build folder.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class MoneySimProgram : public testing::LinkSignInProgram {
 protected:
  static Match startsWith(const std::string& head) {
    return [head](const std::string& n) { return n.rfind(head, 0) == 0; };
  }
  // Home's "Add a new server", under the opened sheet, opens the location picker; true once its
  // places are listed.
  bool openPicker() {
    return (shows(tr("add_new_server")) ||
            pressUntil(tr("vpn_sheet_handle_open"), tr("add_new_server"))) &&
           ProgramSession::pressUntil(tr("add_new_server"), named(kAddNewServerPageRoute)) &&
           waitFor(startsWith("Germany")).has_value();
  }
};

// The free account's route is saved, so its picker offers no free entry; deleted on the free page
// (the free VPN's settings), the picker lists the free tariff, above the places.
TEST_F(MoneySimProgram, TheFreeEntryIsInThePickerOnlyOnceTheSavedRouteIsDeleted) {
  signInAs("free@quelvovpn.test", "free_home_program.png");
  if (HasFatalFailure()) return;
  const std::string entry = tr("free_entry_button", {{"rate", "10"}});
  ASSERT_TRUE(openPicker()) << lastTree_;
  EXPECT_FALSE(shows(entry)) << lastTree_;
  shoot("free_picker_saved_program.png");
  ASSERT_TRUE(pressUntil(tr("back"), tr("settings"))) << lastTree_;

  // The free VPN's own settings are the free page.
  ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_settings"))) << lastTree_;
  ASSERT_TRUE(
      ProgramSession::pressUntil(tr("vpn_sheet_settings"), named(tr("free_delete_confirm"))))
      << lastTree_;
  // Pressed once: the dialog stands over the page, whose button is still in the tree.
  ASSERT_TRUE(waitFor(named(tr("free_delete_confirm")), 30s)) << lastTree_;
  names(tr("free_delete_confirm"));
  ASSERT_TRUE(waitFor(named(tr("free_delete_title")))) << lastTree_;
  // The dialog's own button reads in capitals.
  gchar* upper = g_utf8_strup(tr("free_delete_confirm").c_str(), -1);
  const std::string confirm = upper;
  g_free(upper);
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        if (!shows(tr("free_delete_title"))) return true;
        names(confirm);
        return false;
      },
      30s))
      << lastTree_;
  // Deleted, the page gives way to home, which now welcomes the account with the trial; put off,
  // the trial leaves the picker to the free tariff.
  ASSERT_TRUE(waitFor(named(tr("trial_welcome_later")), 30s)) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("trial_welcome_later"), tr("settings"))) << lastTree_;
  ASSERT_TRUE(openPicker()) << lastTree_;
  ASSERT_TRUE(waitFor(named(entry), 20s)) << lastTree_;
  // Listed first: before every place of the catalogue.
  const auto now = names();
  const auto at = std::find(now.begin(), now.end(), entry);
  EXPECT_EQ(std::find_if(now.begin(), at, startsWith("Germany")), at) << lastTree_;
  shoot("free_picker_deleted_program.png");
}

// The unpaid shared order paid on its page is listed first among the payments, at its amount.
TEST_F(MoneySimProgram, APaidOrderIsListedAmongThePaymentsWithWhatItCharged) {
  signInAs("unpaid@quelvovpn.test", "payments_home_program.png");
  if (HasFatalFailure()) return;
  desktop_session::ChildProcess buy({program(), "quelvovpn://buy?plan=shared"}, env_);
  EXPECT_EQ(buy.waitForExit(20s), std::optional<int>(0));
  ASSERT_TRUE(waitFor(named("35.88 USD"), 30s)) << lastTree_;
  const std::string amount = tr("purchase_awaiting_amount", {{"amount", "35.88 USD"}});
  ASSERT_TRUE(pressUntil(tr("checkout_pay"), amount)) << lastTree_;
  ASSERT_TRUE(visitSite("/sim/pay/inv-3101"));
  EXPECT_TRUE(ProgramSession::pressUntil(tr("reload"), named(tr("settings")), 60s)) << lastTree_;

  // The assistant opens the payments.
  const auto launcher = waitFor(startsWith("Ask Oskel"));
  ASSERT_TRUE(launcher) << lastTree_;
  ASSERT_TRUE(pressUntil(*launcher, tr("oskel_placeholder"))) << lastTree_;
  ASSERT_EQ(setText(tr("oskel_placeholder"), "transactions", "transactions"), "transactions")
      << lastTree_;
  ASSERT_TRUE(pressUntil(tr("oskel_send"), "Open payments")) << lastTree_;
  const auto row = [](const std::string& n) { return n.rfind("35.88 USD, ", 0) == 0; };
  ASSERT_TRUE(ProgramSession::pressUntil(tr("oskel_open"), row)) << lastTree_;
  EXPECT_FALSE(shows(tr("oskel_no_transactions"))) << lastTree_;
  shoot("payments_after_order_program.png");
  EXPECT_TRUE(app_->running());
}

// The checkout names the place it sells once: in its route banner.
TEST_F(MoneySimProgram, TheCheckoutNamesItsPlaceOnce) {
  signInAs("unpaid@quelvovpn.test", "place_once_home_program.png");
  if (HasFatalFailure()) return;
  desktop_session::ChildProcess buy({program(), "quelvovpn://buy?plan=personal&term_months=12"},
                                    env_);
  EXPECT_EQ(buy.waitForExit(20s), std::optional<int>(0));
  ASSERT_TRUE(waitFor(named(tr("checkout_pay")), 30s)) << lastTree_;
  const auto now = names();
  const auto page = std::find(now.begin(), now.end(), "Subscription Page");
  ASSERT_NE(page, now.end()) << lastTree_;
  EXPECT_EQ(std::count(page, now.end(), "Germany · Frankfurt"), 1) << lastTree_;
  shoot("checkout_place_once_program.png");
}

// A signed-in account without a VPN of its own is offered the trial without payment on home.
TEST_F(MoneySimProgram, ASignedInAccountWithoutAVpnIsOfferedTheTrial) {
  signInAs("free@quelvovpn.test", "trial_offer_home_program.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(named(npTr("start_button")), 40s)) << lastTree_;
  EXPECT_TRUE(shows(npTr("cta_try"))) << lastTree_;
  shoot("trial_offer_signed_in_program.png");
}

}  // namespace
}  // namespace quelvo

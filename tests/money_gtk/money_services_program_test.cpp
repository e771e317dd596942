// The money roads of one service of the account, in the real program against quelvo-sim, driven as
// a screen reader would: a VPN paid by hand two days before its end, and one whose payment failed,
// are renewed from their own settings, which name them by their number, and the selected VPN's
// "Payment issue" on home opens its renewal; a free slot used shows its new VPN. Saves the pages as
// PNG files under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"
#include "services/service_renewal_action.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class MoneyServicesProgram : public testing::LinkSignInProgram {
 protected:
  // Presses the control named name inside the row (group) named group until shown appears.
  bool pressInUntil(const std::string& group, const std::string& name, const Match& shown) {
    return desktop_session::pollUntil(
        [&] {
          const auto now = names();
          if (std::any_of(now.begin(), now.end(), shown)) return true;
          lastPress_ =
              testing::runScript("login_gtk/atspi_press_in.py",
                                 {std::to_string(app_->pid()), group, name}, bus_->address())
                  .value_or("(not pressed)");
          return false;
        },
        30s);
  }
  std::string lastPress_;
  // The kinds account signed in with its location list open.
  void openKindsList(const char* shotName) {
    signInAs("kinds@quelvovpn.test", shotName);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
  }
  // From the list, the settings of the row of place, then its renewal:
  // the settings name the VPN by number and offer "Renew VPN", which opens its renewal page.
  void renewFromSettings(const std::string& place, const std::string& id, const char* settingsShot,
                         const char* renewalShot) {
    ASSERT_TRUE(pressInUntil(place, tr("vpn_sheet_settings"), named("#" + id)))
        << lastPress_ << lastTree_;
    EXPECT_TRUE(waitFor(named(tr("renewal_page_title")), 10s)) << lastTree_;
    shoot(settingsShot);
    ASSERT_TRUE(pressUntil(tr("renewal_page_title"), kServiceRenewalPageRoute))
        << lastTree_ << desktopLog().substr(0, 3000);
    EXPECT_TRUE(waitFor(contains("VPN #" + id), 20s)) << lastTree_;
    EXPECT_TRUE(waitFor(named(tr("renewal_pay")), 20s)) << lastTree_;
    shoot(renewalShot);
    EXPECT_TRUE(app_->running());
  }
};

// The Tokyo VPN paid by hand shows "Expires in 2 days"; its settings show "#1495", not a made-up
// id, and renew it.
TEST_F(MoneyServicesProgram, AnExpiringManualVpnIsRenewedFromItsSettings) {
  openKindsList("kinds_list_program.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(contains(trPlural("vpn_sheet_expires_in", 2)), 20s)) << lastTree_;
  renewFromSettings("Japan · Tokyo", "1495", "manual_settings_program.png",
                    "manual_renewal_program.png");
}

// The VPN with "Payment issue" leads, through its settings, to paying its term once.
TEST_F(MoneyServicesProgram, APaymentIssueIsPaidFromItsSettings) {
  openKindsList("kinds_payment_issue_program.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(contains(tr("vpn_sheet_payment_issue")), 20s)) << lastTree_;
  renewFromSettings("Germany · Frankfurt", "1496", "payment_issue_settings_program.png",
                    "payment_issue_renewal_program.png");
}

// The selected VPN's "Payment issue" on home opens its renewal, to pay the term once.
TEST_F(MoneyServicesProgram, HomesPaymentIssueOpensItsRenewal) {
  signInAs("pastdue@quelvovpn.test", "pastdue_home_tag_program.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(named(tr("pastdue_title")), 40s)) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("pastdue_later"), tr("settings"))) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("vpn_sheet_payment_issue"), kServiceRenewalPageRoute))
      << lastTree_ << desktopLog().substr(0, 3000);
  EXPECT_TRUE(waitFor(contains("VPN #1485"), 20s)) << lastTree_;
  EXPECT_TRUE(waitFor(named(tr("renewal_pay")), 20s)) << lastTree_;
  shoot("pastdue_tag_renewal_program.png");
}

// "Use a free slot" on the subscriptions page puts the chosen place into the subscription's free
// slot: back on the page the subscription lists the new VPN and offers the slot no more, and home
// has the new VPN selected.
TEST_F(MoneyServicesProgram, AUsedFreeSlotShowsItsNewVpn) {
  signInDemo("slot_home_program.png");
  if (HasFatalFailure()) return;
  const std::string title = tr("recurring_settings_title");
  ASSERT_TRUE(ProgramSession::pressUntil(tr("settings"), contains(title))) << lastTree_;
  const auto tile = waitFor(contains(title));
  ASSERT_TRUE(tile) << lastTree_;
  const std::string use = tr("recurring_use_free_slot");
  ASSERT_TRUE(pressUntil(*tile, use)) << lastTree_;
  shoot("slot_subscriptions_before_program.png");
  ASSERT_TRUE(pressUntil(use, tr("subscription_slot_only_hint"))) << lastTree_;
  const std::string confirm = tr("subscription_use_free_slot_confirm");
  // The page's main button shows its label in capitals.
  std::string select = tr("select");
  for (char& c : select) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(pressUntil(select, confirm)) << lastTree_ << desktopLog().substr(0, 3000);
  ASSERT_TRUE(ProgramSession::pressUntil(confirm,
                                         [&](const std::string&) {
                                           return sim_->log().find("slot order of service ") !=
                                                  std::string::npos;
                                         }))
      << lastTree_ << desktopLog().substr(0, 3000);
  const std::string log = sim_->log();
  const size_t at = log.find("slot order of service ") + 22;
  const std::string id = log.substr(at, log.find('\n', at) - at);
  // Back on the subscriptions page, the subscription pays for the new VPN and its slot is spent.
  ASSERT_TRUE(waitFor(named("#" + id), 30s)) << lastTree_;
  EXPECT_TRUE(shows(tr("recurring_vpns_in_use", {{"used", "3"}, {"quantity", "3"}}))) << lastTree_;
  shoot("slot_subscriptions_after_program.png");
  // Home has the new VPN selected.
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names(tr("back"));
        return std::find(now.begin(), now.end(), tr("vpn_sheet_handle_open")) != now.end();
      },
      30s))
      << lastTree_;
  EXPECT_TRUE(waitFor(named("Germany Frankfurt"), 30s)) << lastTree_;
  shoot("slot_home_after_program.png");
}

}  // namespace
}  // namespace quelvo

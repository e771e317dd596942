// The unpaid account's shared order of two places, walked in the real program against quelvo-sim
// as a screen reader would: home's inbox badge counts its notice, the inbox notice and the
// history's pending row each lead to the order and pay it as it was ordered (its invoice, its
// amount, its own pay call, no new order). A browser of the test's own takes the payment page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"
#include "services/service_renewal_action.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class MoneyUnpaidProgram : public testing::LinkSignInProgram {
 protected:
  // The order's checkout: its invoice and its own amount for two places; Pay opens the order's
  // own payment and places no new order.
  void expectPaidAsOrdered(const char* shotName) {
    ASSERT_TRUE(waitFor(contains("inv-3101"), 30s)) << lastTree_ << desktopLog().substr(0, 3000);
    ASSERT_TRUE(waitFor(named("35.88 USD"), 10s)) << lastTree_;
    shoot(shotName);
    const std::string amount = tr("purchase_awaiting_amount", {{"amount", "35.88 USD"}});
    ASSERT_TRUE(pressUntil(tr("checkout_pay"), amount))
        << lastTree_ << desktopLog().substr(0, 3000);
    EXPECT_TRUE(desktop_session::pollUntil(
        [&] { return openedPages().find("/pay/inv-3101") != std::string::npos; }, 20s))
        << openedPages();
    EXPECT_EQ(sim_->log().find("order 2001"), std::string::npos) << "a new order was placed";
  }
};

// Home's bell counts the unread notice of the order; the inbox shows it, and its button names the
// order's amount and pays that order.
TEST_F(MoneyUnpaidProgram, HomeCountsTheOrdersNoticeWhoseButtonPaysItAsOrdered) {
  signInAs("unpaid@quelvovpn.test", "unpaid_notice_home_program.png");
  if (HasFatalFailure()) return;
  const std::string bell = tr("announcements_title");
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names();
        const auto at = std::find(now.begin(), now.end(), bell);
        return at != now.end() && at + 1 != now.end() && *(at + 1) == "1";
      },
      30s))
      << lastTree_;
  const std::string title = "Your shared VPN order is not paid yet";
  ASSERT_TRUE(pressUntil(bell, title)) << lastTree_;
  const std::string button = trArgs("pending_order_button_price", {"35.88 USD"});
  ASSERT_TRUE(ProgramSession::pressUntil(title, named(button), 30s)) << lastTree_;
  shoot("unpaid_notice_program.png");
  ASSERT_TRUE(ProgramSession::pressUntil(button, contains("inv-3101"), 30s)) << lastTree_;
  expectPaidAsOrdered("unpaid_notice_checkout_program.png");
}

// The service history lists the order's VPN as pending, and its Pay pays the order.
TEST_F(MoneyUnpaidProgram, TheHistorysPendingRowPaysTheOrderAsOrdered) {
  signInAs("unpaid@quelvovpn.test", "unpaid_history_home_program.png");
  if (HasFatalFailure()) return;
  const std::string title = tr("service_history_title");
  ASSERT_TRUE(ProgramSession::pressUntil(tr("settings"), contains(title))) << lastTree_;
  const auto tile = waitFor(contains(title));
  ASSERT_TRUE(tile) << lastTree_;
  ASSERT_TRUE(pressUntil(*tile, tr("service_status_pending"))) << lastTree_;
  ASSERT_TRUE(waitFor(contains("Berlin"), 10s)) << lastTree_;
  shoot("unpaid_history_program.png");
  // The checkout's own button is also named "Pay": the history's is pressed again only while no
  // page of the order has come over it.
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        const auto now = names();
        const auto has = [&](const std::string& n) {
          return std::find(now.begin(), now.end(), n) != now.end();
        };
        if (std::any_of(now.begin(), now.end(), contains("inv-3101"))) return true;
        if (!has(kPendingOrderFormRoute) && !has(kSubscriptionPageRoute) &&
            has(tr("service_status_pending")))
          names(tr("service_pay_order"));
        return false;
      },
      30s))
      << lastTree_;
  expectPaidAsOrdered("unpaid_history_checkout_program.png");
}

// The paused Warsaw VPN is renewed once: a code lowers this payment, and the page names the day the
// term pays until, never a next payment.
TEST_F(MoneyUnpaidProgram, ACodeOnAOneTimeRenewalNamesNoNextPayment) {
  signInDemo("renewal_code_home_program.png");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor(named(tr("suspended_renew")), 30s)) << lastTree_;
  ASSERT_TRUE(pressUntil(tr("suspended_renew"), kServiceRenewalPageRoute)) << lastTree_;
  ASSERT_TRUE(waitFor(contains("Warsaw"), 20s)) << lastTree_;
  ASSERT_TRUE(setText(tr("promo_label"), "DEMO10", "DEMO10")) << lastTree_;
  const std::string until = trArgs("renewal_new_paid_until", {""});
  ASSERT_TRUE(ProgramSession::pressUntil(tr("promo_apply"), named(tr("promo_remove")), 30s))
      << lastTree_;
  EXPECT_TRUE(waitFor([&](const std::string& n) { return n.find(until) == 0; }, 10s)) << lastTree_;
  // The next payment's words before its amount.
  const std::string next = tr("promo_next_payment", {{"amount", "@"}, {"currency", ""}});
  const std::string lead = next.substr(0, next.find('@'));
  ASSERT_FALSE(lead.empty());
  const auto now = names();
  EXPECT_TRUE(std::none_of(now.begin(), now.end(), [&](const std::string& n) {
    return n.find(lead) == 0;
  })) << lastTree_;
  shoot("renewal_code_program.png");
}

}  // namespace
}  // namespace quelvo

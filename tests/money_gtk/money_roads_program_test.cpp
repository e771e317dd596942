// The money roads of the real program against quelvo-sim, driven as a screen reader would: the
// trial welcome's "Try free" ends on the trial's own checkout and orders the trial; the past-due
// sheet's two buttons reach their payment; the subscriptions page waits for a re-bind or a term
// paid once and says when it arrived; the shared link pays the unpaid order as it was ordered; the
// offered annual code lowers what is charged. A browser of the test's own takes the payment pages
// the program opens, so the waiting page shows. Saves the pages as PNG files under the build
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"
#include "services/service_renewal_action.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class MoneyRoadsProgram : public testing::LinkSignInProgram {
 protected:
  // How often the program read its services from the simulator so far.
  size_t servicesReads() const {
    const std::string log = sim_->log();
    size_t count = 0;
    for (size_t at = log.find("services read"); at != std::string::npos;
         at = log.find("services read", at + 1))
      ++count;
    return count;
  }
  // Presses the control named name until the browser was handed a page at path (a press that
  // came before the page took clicks is repeated; the control goes once it was taken).
  bool pressUntilOpened(const std::string& name, const std::string& path) {
    return ProgramSession::pressUntil(
        name, [&](const std::string&) { return openedPages().find(path) != std::string::npos; });
  }
  bool openedPage(const std::string& path) {
    return desktop_session::pollUntil([&] { return openedPages().find(path) != std::string::npos; },
                                      20s);
  }
  // The past-due account's sheet, offered over home once it signed in.
  void signInPastDue(const char* shotName) {
    signInAs("pastdue@quelvovpn.test", shotName);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitFor(named(tr("pastdue_title")), 40s)) << lastTree_;
  }
  // The past-due account puts its sheet off and opens the subscriptions page from the settings,
  // until its card shows the control named shown.
  void openPastDueSubscriptions(const char* shotName, const std::string& shown) {
    signInPastDue(shotName);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pressUntil(tr("pastdue_later"), tr("settings"))) << lastTree_;
    const std::string title = tr("recurring_settings_title");
    ASSERT_TRUE(ProgramSession::pressUntil(tr("settings"), contains(title))) << lastTree_;
    const auto tile = waitFor(contains(title));
    ASSERT_TRUE(tile) << lastTree_;
    ASSERT_TRUE(pressUntil(*tile, shown)) << lastTree_;
  }
};

// "Try free" opens the trial's checkout: auto-renewal at the trial's month, nothing paid today,
// the first charge's day; its button orders the trial, and the waiting page says what is paid.
TEST_F(MoneyRoadsProgram, TryFreeOrdersTheTrialAndShowsNothingPaidToday) {
  // The trial's welcome stands over home once signed in.
  signInAs("trial@quelvovpn.test", "trial_welcome_program.png", tr("store_try_free"));
  if (HasFatalFailure()) return;
  const std::string start = tr("pending_order_button_trial");
  // Pressed again only until the trial's catalogue is in the tree: a second press would open a
  // second one.
  ASSERT_TRUE(ProgramSession::pressUntil(tr("store_try_free"), [&](const std::string& n) {
    return n == "Trial location" || n == start;
  })) << lastTree_;
  ASSERT_TRUE(waitFor(named(start))) << lastTree_ << desktopLog().substr(0, 3000);
  EXPECT_TRUE(waitFor(named("0 USD"), 5s)) << lastTree_;
  EXPECT_TRUE(shows(tr("purchase_trial_today"))) << lastTree_;
  EXPECT_TRUE(waitFor(contains("4.99 USD"), 5s)) << lastTree_;
  EXPECT_TRUE(waitFor(contains("Jan 7, 2027"), 5s)) << lastTree_;
  EXPECT_TRUE(shows(tr("purchase_trial_pay_now"))) << lastTree_;
  // Nothing today for a code to lower.
  EXPECT_FALSE(shows(tr("promo_apply"))) << lastTree_;
  shoot("trial_checkout_program.png");

  const std::string amount =
      tr("purchase_awaiting_amount", {{"amount", "0 USD " + tr("purchase_trial_today")}});
  ASSERT_TRUE(pressUntil(start, amount)) << lastTree_ << desktopLog().substr(0, 3000);
  EXPECT_NE(sim_->log().find("order 2001 purchase_intent=trial trial=true"), std::string::npos)
      << sim_->log();
  EXPECT_NE(openedPages().find("/pay/2001"), std::string::npos) << openedPages();
  shoot("trial_awaiting_program.png");
  EXPECT_TRUE(app_->running());
}

// The past-due sheet's "Connect payment again" sends the re-bind and opens its payment page, also
// when home refreshed its services while the sheet was up; paid, home drops the payment issue.
TEST_F(MoneyRoadsProgram, ThePastDueSheetsRebindOpensItsPaymentAndThePaymentEndsTheIssue) {
  signInPastDue("pastdue_sheet_program.png");
  if (HasFatalFailure()) return;
  // Home reads its services again under the open sheet before it is answered.
  const size_t reads = servicesReads();
  ASSERT_TRUE(desktop_session::pollUntil([&] { return servicesReads() > reads; }, 30s));
  ASSERT_TRUE(pressUntilOpened(tr("pastdue_rebind"), "/pay/sub-601-resubscribe"))
      << openedPages() << lastTree_;
  EXPECT_TRUE(desktop_session::pollUntil([&] { return !shows(tr("pastdue_title")); }, 10s))
      << lastTree_;
  ASSERT_TRUE(pay("sub-601-resubscribe"));
  ASSERT_TRUE(pressUntil(tr("vpn_sheet_handle_open"), tr("vpn_sheet_handle_close"))) << lastTree_;
  EXPECT_TRUE(
      desktop_session::pollUntil([&] { return !shows(tr("vpn_sheet_payment_issue")); }, 60s))
      << lastTree_;
  shoot("pastdue_rebound_program.png");
}

// "Pay this term once" opens the renewal page of the past-due service.
TEST_F(MoneyRoadsProgram, ThePastDueSheetsPayOnceOpensTheRenewalPage) {
  signInPastDue("pastdue_sheet_once_program.png");
  if (HasFatalFailure()) return;
  const size_t reads = servicesReads();
  ASSERT_TRUE(desktop_session::pollUntil([&] { return servicesReads() > reads; }, 30s));
  ASSERT_TRUE(pressUntil(tr("pastdue_pay_once"), kServiceRenewalPageRoute))
      << lastTree_ << desktopLog().substr(0, 3000);
  shoot("pastdue_pay_once_program.png");
}

// On the subscriptions page the confirmation waits for the payment opened in the browser and,
// once it is paid, says so and no longer offers it.
TEST_F(MoneyRoadsProgram, TheSubscriptionsPageWaitsForTheRebindAndSaysWhenItIsPaid) {
  const std::string confirm = tr("recurring_reconfirm_action");
  openPastDueSubscriptions("pastdue_before_subscriptions_program.png", confirm);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(pressUntilOpened(confirm, "/pay/sub-601-resubscribe")) << openedPages() << lastTree_;
  ASSERT_TRUE(waitFor(named(tr("checkout_pending")), 20s)) << lastTree_;
  EXPECT_FALSE(shows(confirm)) << lastTree_;
  shoot("subscriptions_awaiting_program.png");
  ASSERT_TRUE(pay("sub-601-resubscribe"));
  EXPECT_TRUE(waitFor(named(tr("recurring_paid_message")), 40s)) << lastTree_;
  EXPECT_FALSE(shows(tr("checkout_pending"))) << lastTree_;
  shoot("subscriptions_paid_program.png");
}

// The purchase link for a shared plan resumes the account's unpaid shared order of two places and
// pays it as it was ordered: its own amount, its own pay call, and the waiting page until the
// order has been paid.
TEST_F(MoneyRoadsProgram, TheSharedLinkPaysTheUnpaidOrderAsOrdered) {
  signInAs("unpaid@quelvovpn.test", "unpaid_home_program.png");
  if (HasFatalFailure()) return;
  desktop_session::ChildProcess second({program(), "quelvovpn://buy?plan=shared"}, env_);
  EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0));
  ASSERT_TRUE(waitFor(contains("inv-3101"), 30s)) << lastTree_ << desktopLog().substr(0, 3000);
  // The order's own amount for its two places, not one place's price.
  ASSERT_TRUE(waitFor(named("35.88 USD"), 10s)) << lastTree_;
  EXPECT_FALSE(shows(tr("promo_apply"))) << lastTree_;
  shoot("unpaid_checkout_program.png");
  const std::string amount = tr("purchase_awaiting_amount", {{"amount", "35.88 USD"}});
  ASSERT_TRUE(pressUntil(tr("checkout_pay"), amount)) << lastTree_;
  ASSERT_TRUE(openedPage("/pay/inv-3101")) << openedPages();
  EXPECT_EQ(sim_->log().find("order 2001"), std::string::npos) << "a new order was placed";
  shoot("unpaid_awaiting_program.png");
  ASSERT_TRUE(pay("inv-3101"));
  // Paid, the order leaves the unpaid list and the page gives way to home.
  EXPECT_TRUE(ProgramSession::pressUntil(tr("reload"), named(tr("settings")), 60s)) << lastTree_;
  EXPECT_TRUE(app_->running());
}

// The annual code the checkout offers for a 12-month term is taken by the service: the bar and the
// waiting page show the lowered amount, and the order charges that amount.
TEST_F(MoneyRoadsProgram, TheOfferedAnnualCodeLowersTheAmountThatIsCharged) {
  signInAs("unpaid@quelvovpn.test", "annual_code_home_program.png");
  if (HasFatalFailure()) return;
  desktop_session::ChildProcess second({program(), "quelvovpn://buy?plan=personal&term_months=12"},
                                       env_);
  EXPECT_EQ(second.waitForExit(20s), std::optional<int>(0));
  ASSERT_TRUE(waitFor(named("BLUM83"), 30s)) << lastTree_ << desktopLog().substr(0, 3000);
  ASSERT_TRUE(ProgramSession::pressUntil("BLUM83", named("30.00 USD"))) << lastTree_;
  EXPECT_FALSE(shows(tr("promo_not_found"))) << lastTree_;
  shoot("annual_code_checkout_program.png");
  const auto amount = [](const std::string& n) {
    return n.find(tr("purchase_awaiting_amount", {{"amount", ""}})) == 0 &&
           n.find("30.00 USD") != std::string::npos;
  };
  ASSERT_TRUE(ProgramSession::pressUntil(tr("checkout_pay"), amount)) << lastTree_;
  EXPECT_NE(sim_->log().find("cash=3000"), std::string::npos) << sim_->log();
  shoot("annual_code_awaiting_program.png");
}

// The card's "Pay" pays this term once on the renewal page; back on the subscriptions page the card
// waits for it, says the term is paid and offers "Pay" no more.
TEST_F(MoneyRoadsProgram, ATermPaidOnceFromTheSubscriptionsPageIsNoLongerOffered) {
  openPastDueSubscriptions("pastdue_before_term_program.png", tr("checkout_pay"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ProgramSession::pressUntil(tr("checkout_pay"), named(kServiceRenewalPageRoute)))
      << lastTree_;
  ASSERT_TRUE(pressUntilOpened(tr("renewal_pay"), "/pay/")) << openedPages() << lastTree_;
  // The renewal's invoice is the last page the browser was handed.
  std::string opened = openedPages();
  while (!opened.empty() && opened.back() == '\n') opened.pop_back();
  const std::string invoice = opened.substr(opened.rfind("/pay/") + 5);
  ASSERT_TRUE(pay(invoice)) << invoice;
  // Back from the renewal page (it closes by itself once paid, or the user leaves it).
  ASSERT_TRUE(desktop_session::pollUntil(
      [&] {
        if (shows(kServiceRenewalPageRoute)) names(tr("back"));
        return shows(tr("recurring_term_paid_message"));
      },
      60s))
      << lastTree_;
  EXPECT_FALSE(shows(tr("checkout_pay"))) << lastTree_;
  EXPECT_FALSE(shows(tr("checkout_pending"))) << lastTree_;
  shoot("subscriptions_term_paid_program.png");
}

}  // namespace
}  // namespace quelvo

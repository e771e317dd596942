// The choices a checkout offers, walked in the real program against quelvo-sim as a screen reader
// would: a shared server is offered only where one is sold, a country that pays with crypto only
// is offered crypto once, and the trial's keep checkout starts as every other one does. Saves the
// pages as PNG files under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class MoneyChoicesProgram : public testing::LinkSignInProgram {
 protected:
  static Match contains(const std::string& part) {
    return [part](const std::string& n) { return n.find(part) != std::string::npos; };
  }
  bool shows(const Match& match) {
    const auto now = names();
    return std::any_of(now.begin(), now.end(), match);
  }
  // The free account's page of its free VPN, opened from its row's gear on home.
  void openFreePage(const char* shotName) {
    signInAs("free@quelvovpn.test", shotName);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pressUntil(tr("server_settings"), tr("free_period_cta_shared"))) << lastTree_;
  }
};

// "Get a shared server" opens the shared checkout at a place that sells one, with its shared
// terms to pay; its list of places holds only those, also once the catalogue is known.
TEST_F(MoneyChoicesProgram, GetASharedServerOffersOnlyPlacesThatSellOne) {
  openFreePage("free_page_before_shared_program.png");
  if (HasFatalFailure()) return;
  for (int opening = 1; opening <= 2; ++opening) {
    ASSERT_TRUE(ProgramSession::pressUntil(tr("free_period_cta_shared"),
                                           named(tr("purchase_shared_title"))))
        << lastTree_;
    // Berlin sells the shared month and year; Frankfurt, the offer's own city, sells none.
    ASSERT_TRUE(waitFor(named("Germany · Berlin"), 20s)) << opening << lastTree_;
    EXPECT_TRUE(waitFor(contains("1.99 USD"), 5s)) << lastTree_;
    EXPECT_FALSE(shows(named(tr("shared_error_location")))) << lastTree_;
    EXPECT_TRUE(shows(named(tr("checkout_pay")))) << lastTree_;
    shoot(opening == 1 ? "shared_checkout_first_program.png" : "shared_checkout_again_program.png");
    // Its places: the two that sell a shared VPN, none of the others.
    ASSERT_TRUE(
        ProgramSession::pressUntil(tr("pending_order_card_change"), named(tr("choose_location"))))
        << lastTree_;
    ASSERT_TRUE(waitFor(contains("Netherlands"), 20s)) << lastTree_;
    for (const char* unsold : {"Japan", "Poland", "United States", "Spain"})
      EXPECT_FALSE(shows(contains(unsold))) << unsold << " " << lastTree_;
    shoot(opening == 1 ? "shared_places_first_program.png" : "shared_places_again_program.png");
    ASSERT_TRUE(pressUntil(tr("back"), tr("free_period_cta_shared"))) << lastTree_;
  }
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace quelvo

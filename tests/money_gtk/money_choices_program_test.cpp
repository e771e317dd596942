// The choices a checkout offers, walked in the real program against quelvo-sim as a screen reader
// would: a shared server is offered only where one is sold, a country that pays with crypto only
// is offered crypto once, and the trial's keep checkout starts as every other one does. Saves the
// pages as PNG files under the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "features/nopay/ui/nopay_tr.h"
#include "localization/translations.h"
#include "login_gtk/link_sign_in_program.h"
#include "utils/app_routes.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

class MoneyChoicesProgram : public testing::LinkSignInProgram {
 protected:
  // What the service answers an order of the account's sent as any other client would: the
  // status and the error code.
  std::pair<int, std::string> orderAs(const std::string& email, const nlohmann::json& order) {
    BaseOptions options;
    options.validateStatus = acceptEveryStatus;
    HttpClient api(options);
    const std::string base = sim_->desktopBase();
    Task<HttpResponse> signing = api.post(
        base + "/sign-in", RequestBody::ofJson({{"email", email}, {"password", "demo1234"}}));
    if (!runMainLoopUntil([&] { return signing.done(); })) return {0, "sign-in unanswered"};
    const nlohmann::json& data = signing.get().data();
    if (!data.contains("data") || !data["data"].is_object()) return {0, "not signed in"};
    Options bearer;
    bearer.headers = {{"Authorization", "Bearer " + data["data"].value("token", "")}};
    Task<HttpResponse> ordering =
        api.post(base + "/orders/create", RequestBody::ofJson(order), bearer);
    if (!runMainLoopUntil([&] { return ordering.done(); })) return {0, "order unanswered"};
    const HttpResponse& reply = ordering.get();
    return {reply.status, reply.data().is_object() ? reply.data().value("error_code", "") : ""};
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
    EXPECT_TRUE(waitFor(named(tr("checkout_pay")), 5s)) << lastTree_;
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

// From Iran the welcome offers crypto once; its checkout sells once, by crypto only, says why,
// and orders that: no other method, no auto-renewal and no trial to choose.
TEST_F(MoneyChoicesProgram, ACryptoOnlyCountryIsOfferedCryptoOnceAndOrdersIt) {
  const std::string payOnce = tr("crypto_only_pay_once");
  signInAs("trial-ir@quelvovpn.test", "crypto_welcome_program.png", payOnce);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ProgramSession::pressUntil(payOnce, named("Subscription Page"))) << lastTree_;
  ASSERT_TRUE(waitFor(named(tr("crypto_only_note_title")), 20s)) << lastTree_;
  EXPECT_TRUE(waitFor(named(tr("checkout_method_crypto")), 10s)) << lastTree_;
  for (const char* offered : {"checkout_method_card", "checkout_method_paypal", "auto_renewal",
                              "purchase_trial_today", "pending_order_button_trial"})
    EXPECT_FALSE(shows(named(tr(offered)))) << offered << " " << lastTree_;
  EXPECT_TRUE(waitFor(named(tr("crypto_only_howto")), 5s)) << lastTree_;
  shoot("crypto_checkout_program.png");
  ASSERT_TRUE(ProgramSession::pressUntil(tr("checkout_pay"), [&](const std::string&) {
    return sim_->log().find("order 2001") != std::string::npos;
  })) << lastTree_;
  EXPECT_NE(sim_->log().find("method=cryptomus subscribe=false"), std::string::npos) << sim_->log();
  // The service itself takes nothing else from there: a card, or crypto that renews.
  const nlohmann::json order = {{"group_id", "de"}, {"city_id", "de-1"}, {"pricing_id", "de-1-1m"}};
  for (const auto& [method, renews] : {std::pair{"stripe_card", false}, {"cryptomus", true}}) {
    nlohmann::json asked = order;
    asked["payment_method"] = method;
    asked["subscribe"] = renews;
    EXPECT_EQ(orderAs("trial-ir@quelvovpn.test", asked),
              (std::pair<int, std::string>{409, "gateway_unavailable"}))
        << method;
  }
  EXPECT_TRUE(app_->running());
}

// The trial of a tested route as a guest starts it: its checkout reaches the simulator's trial
// checks and probes on loopback.
class MoneyChoicesTrialProgram : public MoneyChoicesProgram {
 protected:
  void SetUp() override {
    if (!startBus()) return;
    sim_ = std::make_unique<testing::SimulatorProcess>(true);
    startProgram(*sim_, {"QUELVO_API_BASES", "QUELVO_SITE_BASES", "QUELVOVPN_SOCKET",
                         "QUELVO_EXTRA_ROOTS_FILE", "QUELVO_NOPAY_ALLOW_LOCAL_TARGETS",
                         "QUELVO_NOPAY_CHECKS_ORIGIN"});
  }
};

// "Keep this VPN" on the running trial opens its checkout on paying once, as every other
// checkout opens: the number of VPNs to buy and the one-time methods such as crypto are offered.
TEST_F(MoneyChoicesTrialProgram, TheTrialsKeepCheckoutOpensOnPayingOnce) {
  const std::string start = npTr("start_button");
  ASSERT_TRUE(waitFor(named(start), 40s)) << lastTree_;
  const std::string keep = npTr("cta_keep");
  ASSERT_TRUE(ProgramSession::pressUntil(start, [&](const std::string& n) {
    return n == kNopayPickingRoute || n == npTr("pick_stop") || n == keep;
  })) << lastTree_;
  ASSERT_TRUE(waitFor(named(keep), 90s)) << lastTree_ << desktopLog().substr(0, 3000);
  ASSERT_TRUE(ProgramSession::pressUntil(keep, named("Subscription Page"))) << lastTree_;
  ASSERT_TRUE(waitFor(named(tr("one_time_purchase")), 20s)) << lastTree_;
  EXPECT_TRUE(waitFor(named(tr("subscription_quantity_label")), 10s)) << lastTree_;
  EXPECT_TRUE(waitFor(named(tr("checkout_method_crypto")), 5s)) << lastTree_;
  shoot("trial_keep_checkout_program.png");
  EXPECT_TRUE(app_->running());
}

}  // namespace
}  // namespace quelvo

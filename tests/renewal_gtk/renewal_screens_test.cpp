// The renewal page in a real 400 x 720 window against the fake backend: saves renewal_pay.png,
// renewal_balance.png, renewal_awaiting.png, renewal_paid.png, renewal_managed.png and
// renewal_load_error.png, renewal_autorenew_choice.png and renewal_sheet.png.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fakes/fake_backend.h"
#include "fakes/unsigned_jwt.h"
#include "localization/translations.h"
#include "pages/service_renewal_page/service_renewal_page.h"
#include "services/my_api/my_api.h"
#include "services/prefs/prefs.h"
#include "services/service_renewal_action.h"
#include "support/screen_shots.h"

namespace quelvo {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// The card colour looked for in the pictures of a loaded page or sheet; the load error picture
// uses another.
constexpr uint32_t kRenewalScreensCard = 0x111E36;

// Builds the renewal answer for service 1479. The status follows the action: pay gives suspended,
// anything else, such as gateway, gives active. A test that needs an active service with the pay
// action overwrites the status afterwards.
json renewalScreensInfo(const char* action, const char* paidUntil) {
  // The yearly choice is one term of a year, not twelve of a month. The three options share one
  // paid_until, so they differ only in id, length and price.
  const auto option = [](const char* id, int term, const char* period, const char* price) {
    return json{{"pricing_id", id}, {"term", term},      {"period", period},
                {"price", price},   {"currency", "USD"}, {"paid_until", "2027-01-01T10:00:00Z"}};
  };
  return {{"location_name", "Warsaw, Poland"},
          {"ipv4", "203.0.113.90"},
          {"status", std::string(action) == "pay" ? "suspended" : "active"},
          {"paid_until", paidUntil},
          {"restore_until", "2027-01-31T23:59:59Z"},
          {"renewal_action", action},
          {"term", 1},
          {"period", "month"},
          {"price", "4.99"},
          {"currency", "USD"},
          {"pricing_id", "1479-1m"},
          {"renewal_choices",
           {{"can_pay", true},
            {"current_pricing_id", "1479-1m"},
            {"options", json::array({option("1479-1m", 1, "month", "4.99"),
                                     option("1479-3m", 3, "month", "14.97"),
                                     option("1479-12m", 1, "year", "49.90")})}}}};
}

// The routes read info, balance and failing when a request arrives, not when they are registered.
// A test therefore changes these fields and opens the page again to reach another state, without
// registering the routes anew.
class RenewalScreens : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Without a host there is no window to test, so the rest of the setup is left out; TearDown
    // makes the same check before using the navigator.
    if (!host) return;
    MyAPI::resetForTest();
    Prefs::resetForTest();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(0); };
    fakes::JwtClaims c;
    // The expiry is one hour ahead of the scheduler's clock, not the system's, so the token is
    // valid in the time the app sees.
    c.exp = std::chrono::duration_cast<std::chrono::seconds>(
                (scheduler().wallNow() + std::chrono::hours(1)).time_since_epoch())
                .count();
    c.clientId = "acc-1";
    c.email = "user@quelvovpn.test";
    c.sid = "s1";
    MyAPI::_setAccessToken(fakes::makeUnsignedJwt(c));
    backend->on("GET", "/account/info", FakeResponse::success({{"email", c.email}}));
    backend->on("GET", "/referral", [this](const FakeRequest&) {
      return FakeResponse::success(
          {{"code", "FRIEND7"}, {"balance", balance}, {"can_spend", true}});
    });
    backend->on("GET", "/services/1479/renewal-info", [this](const FakeRequest&) {
      // Checked before info, so a set flag hides whatever answer is prepared.
      if (failing) return FakeResponse::refusal(404, "Service not found", "not_found");
      return FakeResponse::success(info);
    });
  }
  void TearDown() override {
    backend->clearRoutes();  // the routes read this fixture's answers
    if (host) rootNavigator()->popUntilFirst();
    ScreenTest::TearDown();
    MyAPI::resetForTest();
  }
  void openRenewal() {
    open(kServiceRenewalPageRoute, MakeServiceRenewalPage({.serviceId = "1479"}));
  }

  fake::FakePlatform platform;
  // Started with the fixture object rather than in SetUp, so TearDown can clear its routes even
  // when SetUp returned early.
  std::unique_ptr<fakes::FakeBackend> backend = fakes::FakeBackend::started();
  json info = renewalScreensInfo("pay", "2026-12-01T00:00:00Z");
  double balance = 0;
  bool failing = false;
};

TEST_F(RenewalScreens, TheMainStates) {
  // Set before the page opens, since the referral route reports the value held when it is asked.
  balance = 20;
  openRenewal();
  ASSERT_TRUE(settleOn("renewal-pay"));
  // The renewal names the place by its text alone: a letter disc, no flag.
  EXPECT_EQ(driver->art("renewal-flag").size(), 0u);
  EXPECT_EQ(driver->missingArt(), std::vector<std::string>{});
  EXPECT_TRUE(driver->shows("Warsaw, Poland"));
  EXPECT_GT(shoot("renewal_pay.png", kRenewalScreensCard, 3), 0.01);

  backToFirst();
  // Opened with the balance in use, as the referral page opens it.
  open(kServiceRenewalPageRoute,
       MakeServiceRenewalPage({.serviceId = "1479", .useReferralBalance = true}));
  ASSERT_TRUE(settleOn("renewal-pay"));
  // The balance of 20 covers the 4.99 price, so nothing is left to pay: the card method goes away
  // and the total reads 0.00 USD.
  ASSERT_TRUE(settleWithout("web-method-stripe_card"));
  EXPECT_TRUE(driver->shows("0.00 USD"));
  EXPECT_GT(shoot("renewal_balance.png", kRenewalScreensCard, 3), 0.01);
  // Paid by the balance: the next read shows the new date.
  backend->on("POST", "/orders/renew", [this](const FakeRequest&) {
    info = renewalScreensInfo("pay", "2027-01-01T10:00:00Z");
    // The pay action makes the builder write suspended, so the status is corrected by hand to
    // match a service that has just been paid for.
    info["status"] = "active";
    return FakeResponse::success({{"paid", true}, {"invoice_id", "2101"}, {"service_id", "1479"}});
  });
  ASSERT_TRUE(driver->tap("renewal-pay"));
  ASSERT_TRUE(settleUntil([&] { return driver->shows(tr("renewal_confirmed")); }));
  EXPECT_GT(shoot("renewal_paid.png", kRenewalScreensCard, 3), 0.01);
  backToFirst();

  // Undoes what the paid step left behind: the balance goes back to zero and the service to
  // suspended with its old date, so this renewal needs an outside payment.
  balance = 0;
  info = renewalScreensInfo("pay", "2026-12-01T00:00:00Z");
  // This order comes back unpaid with a payment address, so the page has to stop at the
  // payment-not-completed state instead of confirming.
  backend->on("POST", "/orders/renew",
              FakeResponse::success({{"paid", false},
                                     {"invoice_id", "2102"},
                                     {"service_id", "1479"},
                                     {"payment_url", "https://pay.example/2102"}}));
  openRenewal();
  ASSERT_TRUE(settleOn("renewal-pay"));
  ASSERT_TRUE(driver->tap("renewal-pay"));
  ASSERT_TRUE(settleOn("renewal-payment-not-completed"));
  EXPECT_GT(shoot("renewal_awaiting.png", kRenewalScreensCard, 3), 0.01);
  backToFirst();

  // With the gateway action the builder writes an active status, and the page has to show the
  // subscription hint.
  info = renewalScreensInfo("gateway", "2027-01-19T10:00:00Z");
  openRenewal();
  ASSERT_TRUE(settleUntil([&] { return driver->shows(tr("renewal_subscription_hint")); }));
  EXPECT_GT(shoot("renewal_managed.png", kRenewalScreensCard, 3), 0.01);
  backToFirst();

  // The automatic-renewal choice, and the sheet a renewal notice opens.
  info = renewalScreensInfo("pay", "2027-01-19T10:00:00Z");
  info["status"] = "active";
  // Adds the offer behind the automatic-renewal button, reusing the three options already in the
  // answer so both ways of paying list the same terms.
  info["renewal_choices"]["subscribe_offer"] = {
      {"available", true},
      {"options", info["renewal_choices"]["options"]},
      {"first_charge_at", "2027-01-19T10:00:00Z"},
      {"methods", json::array({"stripe_card", "paypal"})}};
  openRenewal();
  ASSERT_TRUE(settleOn("renewal-autorenew-open"));
  ASSERT_TRUE(driver->tap("renewal-autorenew-open"));
  ASSERT_TRUE(settleOn("renewal-autorenew-pay"));
  EXPECT_GT(shoot("renewal_autorenew_choice.png", kRenewalScreensCard, 3), 0.005);
  backToFirst();

  // Replacing the whole answer also removes the subscribe offer added above, so the sheet opens
  // for a suspended service with plain renewal choices.
  info = renewalScreensInfo("pay", "2026-12-01T00:00:00Z");
  (void)ServiceRenewalAction::open(page, "1479", false,
                                   {.at = scheduler().wallNow(),
                                    .body = std::string("Renew it to keep your address."),
                                    .title = std::string("Your VPN in Warsaw is paused")});
  ASSERT_TRUE(settleOn("renewal-sheet-pay"));
  EXPECT_TRUE(driver->shows("VPN #1479", "renewal-sheet-service"));
  EXPECT_GT(shoot("renewal_sheet.png", kRenewalScreensCard, 3), 0.005);
  backToFirst();

  // Left to the end because nothing sets the flag back, and from here each read of the renewal
  // answer gets a 404.
  failing = true;
  openRenewal();
  ASSERT_TRUE(settleOn("renewal-retry"));
  // A failed load has no card to look for, so this check uses a different colour and a much higher
  // limit, 0.3 against 0.01 or less in the other pictures.
  EXPECT_GT(shoot("renewal_load_error.png", 0x0A1220, 8), 0.3);
  backToFirst();
}

}  // namespace
}  // namespace quelvo

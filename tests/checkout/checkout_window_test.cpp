// The payment window on the fake launcher, the order hand-off link on a set site base, and the
// two orders of the payment methods.
#include "services/checkout/checkout_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "foundation/log.h"
#include "foundation/scheduler.h"
#include "services/checkout/checkout_install.h"
#include "services/checkout/order_handoff_url.h"
#include "services/checkout/web_methods.h"
#include "services/happ_connect_policy.h"
#include "services/my_api/my_api.h"
#include "services/my_api/site_endpoint.h"

namespace quelvo::testing {
namespace {

// Checks that a payment URL is vetted before it reaches the launcher, that the order link carries
// only choices that pass its checks, and that the payment methods come out in the expected order.
// The window tests run openPayment on a fake scheduler and then read the outcome beside what the
// fake platform recorded. The link tests depend on the process-wide SiteEndpoint value, so they
// set it first and reset it at the end. The order tests need no platform: they filter the gateway
// table, sort it and compare ids row by row.
class CheckoutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { MyAPI::resetForTest(); }
  void TearDown() override { MyAPI::resetForTest(); }
  // Runs the fake main loop until the task ends, so tests can treat the call as synchronous. The
  // check is an EXPECT because the ASSERT macros return void and cannot be used in a function with
  // a result.
  CheckoutOutcome open(const std::string& url) {
    auto opening = CheckoutWindow::openPayment(url, "purchase");
    EXPECT_TRUE(runMainLoopUntil([&] { return opening.done(); }));
    return opening.get();
  }
  // Declared before the platform, so the fake scheduler is in place first and is destroyed last.
  ScopedFakeScheduler clock;
  fake::FakePlatform platform;
};

TEST_F(CheckoutWindowTest, OnlyHttpsUrlsWithAHostReachTheBrowser) {
  // Must exist before the first open, since the end of the test reads what all the opens logged.
  LogCapture log;
  // In turn: a plain http scheme, an empty host, no scheme, an empty string and a malformed
  // escape.
  for (const char* refused : {"http://pay.example/x", "https:///x", "pay.example/x", "", "%%"}) {
    EXPECT_EQ(open(refused), CheckoutOutcome::failed) << refused;
  }
  // Shows that the five refusals happened before the launcher was called, not because it answered
  // false.
  EXPECT_TRUE(platform.urls->launched.empty());

  // The scheme is matched without regard to case, so HTTPS passes.
  EXPECT_EQ(open("HTTPS://pay.example/session/cs_live_a1b2c3?token=SECRET1"),
            CheckoutOutcome::external);
  // Stops the test here if nothing was launched, because the next line indexes the first mode.
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  EXPECT_EQ(platform.urls->modes[0], UrlLaunchMode::externalApplication);

  // A good URL still ends as failed when the launcher answers false, so that outcome covers both a
  // refusal and a failed launch.
  platform.urls->answer = false;
  EXPECT_EQ(open("https://pay.example/other/cs_live_d4e5"), CheckoutOutcome::failed);

  // The host may be logged, but not the session id in the path or the token in the query. Finding
  // the host also proves the log has lines, without which the loop below would pass on nothing.
  EXPECT_TRUE(log.contains("pay.example"));
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.find("cs_live"), std::string::npos) << line;
    EXPECT_EQ(line.find("SECRET1"), std::string::npos) << line;
  }
}

TEST_F(CheckoutWindowTest, TheHappUpgradeOpensThroughTheWindow) {
  // Puts the seams back to their defaults, so the next check sees the policy before
  // installCheckout has filled them.
  HappConnectPolicy::resetForTest();
  EXPECT_EQ(HappConnectPolicy::checkoutSeams().buildOrderHandoffUrl("en", "personal"), "")
      << "no order page without the checkout kit";
  installCheckout();
  SiteEndpoint::_setCurrent("https://site.example");
  EXPECT_EQ(HappConnectPolicy::checkoutSeams().buildOrderHandoffUrl("ru", "personal"),
            "https://site.example/ru/account-page/order?vpn_tier=personal");
  // A plain http URL fails through the seam as it does through the window, and nothing is
  // launched.
  auto opening =
      HappConnectPolicy::checkoutSeams().openPayment("http://pay.example/x", "happ", "QuelvoVPN");
  ASSERT_TRUE(runMainLoopUntil([&] { return opening.done(); }));
  EXPECT_EQ(opening.get(), CheckoutOutcome::failed);
  EXPECT_TRUE(platform.urls->launched.empty());
  // Both values outlive the test, so the installed seams and the site base would otherwise reach
  // later tests.
  HappConnectPolicy::resetForTest();
  SiteEndpoint::resetForTest();
}

TEST(OrderHandoffUrl, CarriesTheCheckedChoicesInOrder) {
  SiteEndpoint::_setCurrent("https://site.example");
  // The language zh-TW becomes the path segment cn, and " abc1 " is trimmed and raised to ABC1.
  // The parameters keep a fixed order: promo, term, tier, group, city.
  EXPECT_EQ(buildOrderHandoffUrl(
                "zh-TW", "shared",
                {.groupId = "12", .cityId = "34", .promoCode = " abc1 ", .termMonths = 6}),
            "https://site.example/cn/account-page/order"
            "?promo=ABC1&term_months=6&vpn_tier=shared&group_id=12&city_id=34");
  // Every choice here is dropped without failing the link: the tier corporate, the two-character
  // code, the term of 2, and city 34, which was carried above beside a group but has none here.
  // English adds no path segment.
  EXPECT_EQ(
      buildOrderHandoffUrl("en", "corporate", {.cityId = "34", .promoCode = "ab", .termMonths = 2}),
      "https://site.example/account-page/order");
  // An unknown language gives the same path as English, and a dot makes the code invalid.
  EXPECT_EQ(buildOrderHandoffUrl("xx", std::nullopt, {.promoCode = "a.b"}),
            "https://site.example/account-page/order");
  // The tier is trimmed and lowered, the group is trimmed, and a code that starts with a hyphen is
  // left out.
  EXPECT_EQ(buildOrderHandoffUrl("de", " Personal ", {.groupId = " nl ", .promoCode = "-AB1"}),
            "https://site.example/de/account-page/order?vpn_tier=personal&group_id=nl");
  // The value is percent-encoded, so its ampersand cannot begin another parameter.
  EXPECT_EQ(buildOrderHandoffUrl("en", "free", {.groupId = "a b&c"}),
            "https://site.example/account-page/order?vpn_tier=free&group_id=a%20b%26c");
  // The length limit is inclusive: 64 characters pass and 65 give no code.
  EXPECT_EQ(handoffPromoCode(std::string(64, 'A')), std::string(64, 'A'));
  EXPECT_EQ(handoffPromoCode(std::string(65, 'A')), std::nullopt);
  SiteEndpoint::resetForTest();
}

// Keeps the order and takes only the first of each pair, so the tables below compare ids and not
// label keys.
std::vector<std::string> ids(const WebMethods& methods) {
  std::vector<std::string> out;
  for (const auto& m : methods) out.push_back(m.first);
  return out;
}

using Ids = std::vector<std::string>;

TEST(WebMethodOrders, AvailableMethodsDropApplePay) {
  const WebMethods available = availableWebMethods(gatewayMethodTable());
  // Exactly one entry is filtered out, and the card stays in front.
  EXPECT_EQ(available.size(), gatewayMethodTable().size() - 1);
  EXPECT_EQ(available.front(), (WebMethod{"stripe_card", "checkout_method_card"}));
}

// The purchase page's order: explicit flags; SBP leads only for the country RU.
TEST(WebMethodOrders, PurchasePageOrder) {
  const WebMethods methods = availableWebMethods(gatewayMethodTable());
  // The first and third rows both put the Russian methods first, and only countryRu moves SBP
  // ahead of SberPay. Without the googlePay flag that method is absent, giving nine ids and not
  // ten; with it, its place depends on the row: first for "other", last for "language ru", fourth
  // for "IR".
  const struct {
    const char* name;
    bool googlePay, russianFirst, countryRu, iran;
    Ids order;
  } rows[] = {
      {"RU",
       false,
       true,
       true,
       false,
       {"payssion_sbp_ru", "payssion_sberpay_ru", "payssion_bankcard_ru", "payssion_yoomoney_ru",
        "payssion_tbank_ru", "payssion_mirpay_ru", "stripe_card", "cryptomus", "paypal"}},
      {"IR",
       true,
       false,
       false,
       true,
       {"cryptomus", "stripe_card", "paypal", "googlepay", "payssion_sberpay_ru", "payssion_sbp_ru",
        "payssion_bankcard_ru", "payssion_yoomoney_ru", "payssion_tbank_ru", "payssion_mirpay_ru"}},
      {"language ru",
       true,
       true,
       false,
       false,
       {"payssion_sberpay_ru", "payssion_sbp_ru", "payssion_bankcard_ru", "payssion_yoomoney_ru",
        "payssion_tbank_ru", "payssion_mirpay_ru", "stripe_card", "cryptomus", "paypal",
        "googlepay"}},
      {"other",
       true,
       false,
       false,
       false,
       {"googlepay", "stripe_card", "cryptomus", "paypal", "payssion_sberpay_ru", "payssion_sbp_ru",
        "payssion_bankcard_ru", "payssion_yoomoney_ru", "payssion_tbank_ru", "payssion_mirpay_ru"}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ids(orderWebMethods(methods, row.googlePay, row.russianFirst, row.countryRu,
                                  {.iran = row.iran})),
              row.order)
        << row.name;
  }
}

// The gift and trial order: from the country and the language; SBP always leads.
TEST(WebMethodOrders, CheckoutOrderFromCountryAndLanguage) {
  const WebMethods methods = availableWebMethods(gatewayMethodTable());
  const Ids russianFirst = {"payssion_sbp_ru",      "payssion_sberpay_ru", "payssion_bankcard_ru",
                            "payssion_yoomoney_ru", "payssion_tbank_ru",   "payssion_mirpay_ru",
                            "stripe_card",          "cryptomus",           "paypal"};
  // Both shared lists are for rows without Google Pay, so it appears in neither.
  const Ids othersFirst = {"stripe_card",          "cryptomus",           "paypal",
                           "payssion_sbp_ru",      "payssion_sberpay_ru", "payssion_bankcard_ru",
                           "payssion_yoomoney_ru", "payssion_tbank_ru",   "payssion_mirpay_ru"};
  // The country is trimmed and matched without case, and it outranks the language: "DE" with "ru"
  // keeps the other methods first, and "ir" with "ru" keeps the Iranian order. The language
  // decides only where the country is empty or "ZZ".
  const struct {
    const char* country;
    const char* lang;
    bool googlePay;
    Ids order;
  } rows[] = {
      {" ru ", "en", false, russianFirst},
      {"ir",
       "ru",
       true,
       {"cryptomus", "stripe_card", "paypal", "googlepay", "payssion_sbp_ru", "payssion_sberpay_ru",
        "payssion_bankcard_ru", "payssion_yoomoney_ru", "payssion_tbank_ru", "payssion_mirpay_ru"}},
      {"", "ru", false, russianFirst},
      {"ZZ", "ru", false, russianFirst},
      {"DE", "ru", false, othersFirst},
      {"US", "en", false, othersFirst},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ids(orderCheckoutWebMethods(methods, row.country, row.googlePay, row.lang)),
              row.order)
        << row.country << "/" << row.lang;
  }
}

}  // namespace
}  // namespace quelvo::testing

// The purchase page's one-time orders of several VPNs, its auto-renewal mode, the local-sites
// switch of its route banner and the referral balance, headless against the fake backend.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "order_charge.h"
#include "pages/purchase/subscription_page.h"
#include "records/account_calls_fixture.h"
#include "services/invite_after_payment.h"
#include "services/prefs/prefs.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// Both prices must match purchaseModesCharges, which looks them up by the pricing id made here.
// For "de-2" the ids are "de-2-1m" and "de-2-12m".
VpnPackage purchaseModesPackage(const std::string& id, const std::string& location) {
  return VpnPackage::fromJson(RecordJson(json{
      {"id", id},
      {"location", location},
      {"names", json::array({{{"lang", "en"}, {"name", location}}})},
      {"pricing",
       json::array(
           {{{"id", id + "-1m"}, {"price", "4.99"}, {"currency", "USD"}, {"term", "1"}},
            {{"id", id + "-12m"}, {"price", "39.99"}, {"currency", "USD"}, {"term", "12"}}})}}));
}

// Makes a country with a single package and one city. For "lv", "Latvia" and "riga" the package is
// "lv-1" and its location "lv-riga", which is the city_id that the order test expects to be sent.
VpnCountry purchaseModesCountry(const std::string& id, const std::string& name,
                                const std::string& city) {
  VpnCountry c;
  c.id = id;
  c.flag = id;
  c.names = {{"en", name}};
  VpnPackage p = purchaseModesPackage(id + "-1", id + "-" + city);
  p.cityNames = {{"en", city}};
  c.packages.push_back(std::move(p));
  return c;
}

// The unpaid answer without an amount; ServiceCharges::answering adds cash_amount for the order it
// gets.
json purchaseModesOrder() {
  return {{"paid", false},
          {"bonus_amount", 0},
          {"client_id", "acc-1"},
          {"invoice_id", "2001"},
          {"service_id", "1489"},
          {"payment_url", "https://pay.example/2001"},
          {"store_account_token", nullptr}};
}

// The service's charges for the packages above.
ServiceCharges purchaseModesCharges(double balance = 0) {
  ServiceCharges charges{.balance = balance};
  // Covers the page's own package and the one package of each country in inputs(). A pricing
  // missing from this list would be charged as 0, and the page would refuse the order. Three
  // places at 4.99 are charged as 14.97.
  for (const char* id : {"de-2", "de-1", "lv-1", "nl-1"}) {
    charges.prices[std::string(id) + "-1m"] = 4.99;
    charges.prices[std::string(id) + "-12m"] = 39.99;
  }
  return charges;
}

// Works like a user on the real page: SetUp leaves a context in home, open() starts the page from
// it, and the tests tap keys and read the orders the fake backend got. The order route is
// registered by each test that orders, since the charge depends on the case.
class PurchaseModesTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    InviteAfterPayment::resetForTest();
    backend->on("GET", "/account/info",
                FakeResponse::success({{"email", "a@b.cd"}, {"checkout_country", "DE"}}));
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 1400});
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  // Valid only while this tree is mounted, so the page
                                                  // can be opened only between SetUp and TearDown.
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    tester->pump();
  }
  void TearDown() override {
    // Unmounts the page before the tester and the shared state behind it go away.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    InviteAfterPayment::resetForTest();
    AccountCallsTest::TearDown();
  }
  // The page's own place is Berlin in package "de-2", while the countries offer "de-1", "lv-1" and
  // "nl-1" for further slots. Quantity is left at its default, and tests that need several VPNs
  // set it.
  SubscriptionPageInputs inputs() {
    SubscriptionPageInputs in;
    in.package = purchaseModesPackage("de-2", "de-berlin");
    in.countryId = "de";
    in.cityId = "de-berlin";
    in.selectedLocationLabel = "Germany · Berlin";
    in.countries = std::vector<VpnCountry>{purchaseModesCountry("de", "Germany", "berlin"),
                                           purchaseModesCountry("lv", "Latvia", "riga"),
                                           purchaseModesCountry("nl", "Netherlands", "amsterdam")};
    return in;
  }
  // The task ends with the page, so callers keep it and can ask whether the page is still open.
  Task<bool> open(SubscriptionPageInputs in) {
    auto task = subscriptionPageSeams().open(home, std::move(in));
    settle();
    return task;
  }
  void settle() {
    drainSettled([this] { tester->pump(); }, [this] { tester->pumpAndSettle(); });
  }
  void tap(const std::string& key) {
    tester->tap(byKey(Key(key)));
    settle();
  }
  bool shown(const std::string& key) const { return tester->exists(byKey(Key(key))); }
  // The order went to the browser: the page waits there for its payment.
  bool handedOff(const Task<bool>& page) {
    return runMainLoopUntil([&] {
      tester->pump();
      // Both must hold: a page that has already closed is not waiting for a payment.
      return !page.done() && tester->exists(byKey(Key("purchase-awaiting")));
    });
  }

  fake::FakePlatform platform;
  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
};

// Walks the slots of a three-VPN order: paying too early opens the picker and sends nothing, and
// each choice lowers the missing count until the order can go out.
TEST_F(PurchaseModesTest, AOneTimeOrderOfThreeAsksAPlaceForEachSlotBeforeItOrders) {
  backend->on("POST", "/orders/create", purchaseModesCharges().answering(purchaseModesOrder()));
  SubscriptionPageInputs in = inputs();
  in.quantity = 3;
  auto page = open(std::move(in));
  ASSERT_TRUE(shown("one-time-slots"));
  tap("one-time-slot-0");
  EXPECT_FALSE(shown("one-time-slot-picker")) << "the first slot is the page's own place";

  // Slot 0 is filled by the page's place, so two of three are missing. The picker opens for key
  // index 1, which its title counts as number 2.
  tap("purchase-pay");
  EXPECT_EQ(tester->textOf(byKey(Key("one-time-slots-missing"))),
            tr("one_time_slots_missing", {{"count", "2"}}));
  ASSERT_TRUE(shown("one-time-slot-picker")) << "opened for the first missing slot";
  EXPECT_EQ(tester->textOf(byKey(Key("one-time-slot-picker-title"))),
            tr("one_time_slot_picker_title", {{"n", "2"}}));
  tap("one-time-slot-picker-close");
  EXPECT_FALSE(shown("one-time-slot-picker"));
  EXPECT_EQ(tester->count(byText(tr("one_time_slot_choose"))), 2u) << "closing changes nothing";
  // The early tap on pay must not have reached the service.
  EXPECT_TRUE(backend->requests("POST", "/orders/create").empty());

  tap("one-time-slot-1");
  ASSERT_TRUE(shown("country-lv"));
  tap("country-lv");
  EXPECT_FALSE(shown("one-time-slot-picker"));
  EXPECT_TRUE(tester->exists(byLabel("Latvia · riga")));
  // The notice raised by the early payment follows the choices: two missing, then one, then no
  // notice at all.
  EXPECT_EQ(tester->textOf(byKey(Key("one-time-slots-missing"))),
            tr("one_time_slots_missing", {{"count", "1"}}));
  tap("one-time-slot-2");
  tap("country-nl");
  EXPECT_FALSE(shown("one-time-slots-missing"));

  tap("purchase-pay");
  ASSERT_TRUE(handedOff(page));
  const auto sent = backend->requests("POST", "/orders/create");
  ASSERT_EQ(sent.size(), 1u);
  const json body = sent[0].json();
  ASSERT_TRUE(body.contains("locations")) << sent[0].body;
  // One object for each slot, in slot order, with the country id as group_id and the chosen
  // package's location as city_id. Comparing whole arrays also catches a wrong order or an extra
  // field.
  const json want = json::array({{{"group_id", "de"}, {"city_id", "de-berlin"}},
                                 {{"group_id", "lv"}, {"city_id", "lv-riga"}},
                                 {{"group_id", "nl"}, {"city_id", "nl-amsterdam"}}});
  EXPECT_EQ(body["locations"], want);
  EXPECT_FALSE(body.contains("subscribe"));
}

TEST_F(PurchaseModesTest, ASmallerQuantityDropsTheExtrasAndARemovedSlotIsMissingAgain) {
  SubscriptionPageInputs in = inputs();
  in.quantity = 2;
  auto page = open(std::move(in));
  tap("one-time-slot-1");
  tap("country-lv");
  ASSERT_TRUE(shown("one-time-slot-remove-1"));
  tap("one-time-slot-remove-1");
  // Removing the place empties the slot but keeps its row: with a quantity of 2, one row asks for
  // a choice again.
  EXPECT_EQ(tester->count(byText(tr("one_time_slot_choose"))), 1u);
  tap("one-time-slot-1");
  tap("country-nl");
  // Going from 2 to 1 removes the extra slot along with the Latvia-then-Netherlands choice made in
  // it.
  tap("subscription-quantity-minus");
  EXPECT_FALSE(shown("one-time-slots")) << "one VPN has no slot rows";
}

TEST_F(PurchaseModesTest, AutoRenewalSubscribesAndARefusedSubscriptionCanPayOnce) {
  // The answer depends on the order itself: one that subscribes is refused with 409, and one that
  // doesn't is charged as usual. The same route can so serve both attempts.
  backend->on("POST", "/orders/create", [](const FakeRequest& r) {
    if (!r.json().value("subscribe", false))
      return purchaseModesCharges().answering(purchaseModesOrder())(r);
    // The refusal offers no other method but says a one-time order is available, which is the case
    // where the page shows its pay-once button.
    return FakeResponse::json(409, {{"status", "error"},
                                    {"error_code", "gateway_unavailable"},
                                    {"data",
                                     {{"method", "stripe_card"},
                                      {"alternatives", json::array()},
                                      {"subscription_failed", true},
                                      {"one_time_available", true}}}});
  });
  SubscriptionPageInputs in = inputs();
  // Three VPNs would show slot rows in a one-time order, so their absence after the tap on the
  // renewal tab means something.
  in.quantity = 3;
  auto page = open(std::move(in));
  ASSERT_TRUE(shown("web-tab-subscribe"));
  EXPECT_TRUE(tester->exists(byLabel(tr("auto_renewal"))));
  EXPECT_TRUE(tester->exists(byLabel(tr("one_time_purchase"))));
  tap("web-tab-subscribe");
  EXPECT_FALSE(shown("one-time-slots")) << "auto-renewal has no slot list";
  EXPECT_FALSE(shown("web-method-cryptomus")) << "crypto cannot renew";
  tap("purchase-pay");
  ASSERT_TRUE(shown("gateway-pay-once"));
  tap("gateway-pay-once");
  ASSERT_TRUE(handedOff(page));
  const auto sent = backend->requests("POST", "/orders/create");
  // One refused and one accepted. The second keeps the card method and drops the subscribe key
  // instead of sending it as false.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].json().value("subscribe", false), true) << sent[0].body;
  EXPECT_EQ(sent[0].json().value("payment_method", ""), "stripe_card");
  EXPECT_FALSE(sent[1].json().contains("subscribe")) << sent[1].body;
  EXPECT_EQ(sent[1].json().value("payment_method", ""), "stripe_card");
}

TEST_F(PurchaseModesTest, TheLocalSitesSwitchAwaitsItsCommitAndRevertsWhenRefused) {
  backend->on("GET", "/split-tunneling/intent",
              FakeResponse::success({{"home_country", "ru"}, {"home_country_name", "Russia"}}));
  std::vector<bool> asked;
  // Left open on purpose, so the test can look at the switch while the commit is still under way.
  Completer<bool> answer;
  SubscriptionPageInputs in = inputs();
  in.selectedRoute = {{"Berlin", "Germany", "de"}};
  in.initialHomeDirect = true;
  // Records the value asked for and returns a future that the test completes later.
  in.onHomeDirectCommit = [&](bool v) {
    asked.push_back(v);
    return answer.future();
  };
  auto page = open(std::move(in));
  ASSERT_TRUE(shown("purchase-route-banner"));
  ASSERT_TRUE(shown("purchase-local-direct"));
  EXPECT_TRUE(tester->exists(byLabel(tr("purchase_local_sites_direct") + ": Russia")));
  tap("purchase-local-direct");
  // The switch starts on, so the first tap asks for off.
  EXPECT_EQ(asked, std::vector<bool>{false});
  EXPECT_FALSE(tester->isEnabled(byKey(Key("purchase-local-direct")))) << "while it saves";
  // Completing with false is the refusal: the switch must unlock and go back to on.
  answer.complete(false);
  settle();
  EXPECT_TRUE(tester->isEnabled(byKey(Key("purchase-local-direct"))));
  tap("purchase-local-direct");
  EXPECT_EQ(asked, (std::vector<bool>{false, false})) << "reverted to on, so it asks again";
}

// The place stands once on the checkout: in the route banner when there is a route, else in the
// page's own label.
TEST_F(PurchaseModesTest, ThePlaceIsShownOnce) {
  // Each case names its route and whether the banner is expected with it.
  struct Case {
    const char* name;
    std::vector<RouteLeg> route;
    bool banner;
  };
  for (const Case& c :
       {Case{"one hop", {{"Berlin", "Germany", "de"}}, true}, Case{"no route", {}, false}}) {
    SubscriptionPageInputs in = inputs();
    in.selectedRoute = c.route;
    auto page = open(std::move(in));
    EXPECT_EQ(shown("purchase-route-banner"), c.banner) << c.name;
    // The label is the same text in both cases, so a count of 1 catches a place shown twice as
    // well as one not shown.
    EXPECT_EQ(tester->count(byText("Germany · Berlin")), 1u) << c.name;
    // Closes this page so that the next case starts from the home route again.
    tap("purchase-back");
  }
}

TEST_F(PurchaseModesTest, TheReferralBalancePaysPartOfTheOrder) {
  backend->on("GET", "/referral",
              FakeResponse::success({{"code", "FRIEND7"}, {"balance", 2.5}, {"can_spend", true}}));
  // The balance must be the same 2.5 that "/referral" reports. The fake then charges 4.99 - 2.50 =
  // 2.49, which is what the page has to show for the order to pass.
  backend->on("POST", "/orders/create", purchaseModesCharges(2.5).answering(purchaseModesOrder()));
  auto page = open(inputs());
  // The balance comes with its own request, so the row appears only after the answer has arrived.
  runMainLoopUntil([&] {
    tester->pump();
    return shown("bonus-use");
  });
  ASSERT_TRUE(shown("bonus-use"));
  tap("bonus-use");
  EXPECT_EQ(tester->textOf(byKey(Key("bonus-from-balance"))), "$-2.50");
  tap("purchase-pay");
  ASSERT_TRUE(handedOff(page));
  const auto sent = backend->requests("POST", "/orders/create");
  ASSERT_EQ(sent.size(), 1u);
  const json body = sent[0].json();
  EXPECT_EQ(body.value("use_referral_balance", false), true) << sent[0].body;
  // The order states the balance part and the total separately, and the total is the price before
  // the balance is taken off: 4.99, not 2.49.
  EXPECT_DOUBLE_EQ(body.value("expected_referral_amount", 0.0), 2.5);
  EXPECT_DOUBLE_EQ(body.value("expected_checkout_total", 0.0), 4.99);
}

}  // namespace
}  // namespace quelvo::testing

// The purchase page headless against the fake backend and the fake launcher.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <tuple>

#include "composition/purchase_entry_wiring.h"
#include "fake/fake_platform.h"
#include "fakes/free_vpn_routes.h"
#include "localization/translations.h"
#include "order_charge.h"
#include "pages/purchase/subscription_page.h"
#include "records/account_calls_fixture.h"
#include "services/invite_after_payment.h"
#include "services/notifications/checkout_breadcrumb.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using fakes::FakeRequest;
using fakes::FakeResponse;
using nlohmann::json;

// Neither term has a shared quote, so the shared tab sells nothing for this package unless a test
// adds one. The month comes first in the list, and the shared-tab test relies on that index.
VpnPackage purchasePackage() {
  return VpnPackage::fromJson(RecordJson(json{
      {"id", "de-2"},
      {"names", json::array({{{"lang", "en"}, {"name", "Berlin"}}})},
      {"pricing",
       json::array(
           {{{"id", "de-2-1m"}, {"price", "4.99"}, {"currency", "USD"}, {"term", "1"}},
            {{"id", "de-2-12m"}, {"price", "39.99"}, {"currency", "USD"}, {"term", "12"}}})}}));
}

// A paid order has no payment URL, so there is nothing to open in a browser.
json orderAnswer(bool paid) {
  return {{"paid", paid},
          {"bonus_amount", 0},
          {"client_id", "acc-1"},
          {"invoice_id", "2001"},
          {"service_id", "1489"},
          {"payment_url", paid ? json(nullptr) : json("https://pay.example/2001")},
          {"store_account_token", nullptr}};
}

// The service's charges for the package above: DEMO10 takes 0.49 off a month.
ServiceCharges purchaseCharges() {
  // The month with DEMO10 comes to 4.99 - 0.49 = 4.50, the total of demoMonthQuote. Only the month
  // has a shared price; a shared order for the year would be charged as 0.
  return {.prices = {{"de-2-1m", 4.99}, {"de-2-12m", 39.99}},
          .sharedPrices = {{"de-2-1m", 1.99}},
          .promoOff = {{"DEMO10", 0.49}}};
}
// The handler holds its own copy of the charges, so it may outlive the temporary it is made from.
fakes::FakeHandler orderCharged(bool paid = false) {
  return purchaseCharges().answering(orderAnswer(paid));
}

// DEMO10's quote for one month of 4.99.
json demoMonthQuote() {
  // 499 less 49 is 450 minor units, and purchaseCharges must take off the same amount, or the page
  // would refuse the order.
  return {{"quote_id", "q-1"},     {"code", "DEMO10"},     {"currency", "USD"},
          {"original_minor", 499}, {"discount_minor", 49}, {"total_minor", 450},
          {"next_minor", 499},     {"term_months", 1}};
}

// Opens the page from a context that SetUp leaves in home, and drives it by key. Besides the
// backend it watches the fake launcher, which lists the URLs opened, and the stored breadcrumb of
// the checkout. Answers are registered by each test, mostly before open(), and registering a route
// again replaces its earlier answer.
class PurchasePageTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    InviteAfterPayment::resetForTest();
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 900});
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  // Usable only while this tree is mounted, that is
                                                  // until TearDown swaps it out.
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    tester->pump();
  }
  void TearDown() override {
    // The page is unmounted first, then the tester that points at the clock goes, and only then
    // the state of the base fixture.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    InviteAfterPayment::resetForTest();
    AccountCallsTest::TearDown();
  }
  // Has to run before open(), because the page reads the account's country to order its payment
  // methods.
  void country(const std::string& code) {
    backend->on("GET", "/account/info",
                FakeResponse::success({{"email", "a@b.cd"}, {"checkout_country", code}}));
  }
  // The page gets no list of countries and no quantity here. The returned task gives true for a
  // completed purchase and false when the user goes back.
  Task<bool> open(bool shared = false, VpnPackage package = purchasePackage()) {
    SubscriptionPageInputs in;
    in.package = std::move(package);
    in.initialSharedTab = shared;
    in.countryId = "de";
    in.cityId = "de-ber";
    in.selectedLocationLabel = "Germany · Berlin";
    in.onRuClosedAlternative = [this](RuClosedAlternative a) { alternatives.push_back(a); };
    auto task = subscriptionPageSeams().open(home, std::move(in));
    settle();
    return task;
  }
  void settle() {
    drainSettled([this] { tester->pump(); }, [this] { tester->pumpAndSettle(); });
  }
  void pay() {
    tester->tap(byKey(Key("purchase-pay")));
    settle();
  }
  // Returns the ids behind the "web-method-" keys, in the order the tester finds them, so the
  // front one is the method listed first.
  std::vector<std::string> methodOrder() const {
    std::vector<std::string> ids;
    for (Element* e : tester->findAll(byKeyPrefix("web-method-"))) {
      ids.push_back(e->widget()->key.value().substr(std::string("web-method-").size()));
    }
    return ids;
  }
  bool shown(const std::string& key) const { return tester->exists(byKey(Key(key))); }
  // The checkout the reminders remember for the signed-in owner.
  std::optional<CheckoutBreadcrumb> breadcrumb() {
    // Reads the store anew on each call, so a caller can poll it until a save or a removal shows.
    return await(CheckoutBreadcrumbStore::load(ReminderAccount::capture()));
  }
  // The order went to the browser and the page waits for its payment.
  bool awaitingPayment() {
    return runMainLoopUntil([&] {
      tester->pump();
      return shown("purchase-awaiting");
    });
  }
  // The services list, with the ordered VPN once it is paid.
  void servicesListOrdered(bool paid) {
    json list = json::array();
    // The id must be the service_id of orderAnswer, since the waiting page recognises the payment
    // by that service being listed.
    if (paid) list.push_back({{"id", "1489"}, {"location", "Berlin, Germany"}, {"flag", "de"}});
    backend->on("GET", "/services/active",
                FakeResponse::json(200, {{"status", "success"}, {"data", list}}));
  }

  fake::FakePlatform platform;
  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
  std::vector<RuClosedAlternative> alternatives;
};

TEST_F(PurchasePageTest, TheMethodsFollowTheCheckoutCountry) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"RU", "payssion_sbp_ru"},
                                                                  {"IR", "cryptomus"}};
  for (const auto& [code, first] : cases) {
    country(code);
    auto page = open();
    // The country comes with the account answer over loopback: wait for the methods it orders.
    EXPECT_TRUE(runMainLoopUntil([&] {
      tester->pump();
      const auto shownOrder = methodOrder();
      // The list may first stand in another order, before the country is known, so the wait is for
      // the right first method and not just for a list.
      return !shownOrder.empty() && shownOrder.front() == first;
    })) << code;
    const auto order = methodOrder();
    // Calling front() on an empty list is undefined, so the test stops here if no method is shown.
    ASSERT_FALSE(order.empty()) << code;
    EXPECT_EQ(order.front(), first) << code;
    EXPECT_EQ(std::count(order.begin(), order.end(), "stripe_applepay"), 0) << code;
    tester->tap(byKey(Key("purchase-back")));
    settle();
    ASSERT_TRUE(page.done());
    // Going back ends the page without a purchase. It also leaves the home route clear for the
    // next country.
    EXPECT_FALSE(page.get());
  }
}

// The waiting page names the amount the bar showed for each term; an order that would charge
// something else opens no payment, is dropped, and the form says why and stays to go back from.
TEST_F(PurchasePageTest, TheWaitingPageNamesTheAmountAndAnOrderThatChargesOtherwiseIsRefused) {
  country("DE");
  backend->on("POST", "/orders/create", orderCharged());
  backend->on("POST", "/orders/2001/dismiss", FakeResponse::success());
  // The second value is the full text the bar and the waiting page show, with the currency.
  for (const auto& [term, amount] :
       {std::tuple{"de-2-1m", "4.99 USD"}, std::tuple{"de-2-12m", "39.99 USD"}}) {
    auto page = open();
    tester->tap(byKey(Key(std::string("purchase-term-") + term)));
    tester->pump();
    pay();
    ASSERT_TRUE(awaitingPayment()) << term;
    EXPECT_EQ(tester->textOf(byKey(Key("purchase-awaiting-amount"))),
              tr("purchase_awaiting_amount", {{"amount", amount}}))
        << term;
    // Leaves the waiting page, so the second term begins on a new form.
    tester->tap(byKey(Key("purchase-back")));
    settle();
  }
  // One launch for each term. The refused order below is measured against this count.
  EXPECT_EQ(platform.urls->launched.size(), 2u);

  // The service charges a month whatever the term.
  ServiceCharges monthly = purchaseCharges();
  // The page shows 39.99 for the year while the service now answers 4.99, so the two amounts
  // differ and the order must be refused.
  monthly.prices["de-2-12m"] = 4.99;
  backend->on("POST", "/orders/create", monthly.answering(orderAnswer(false)));
  auto page = open();
  tester->tap(byKey(Key("purchase-term-de-2-12m")));
  tester->pump();
  pay();
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return shown("purchase-error");
  }));
  EXPECT_EQ(tester->textOf(byKey(Key("purchase-error"))),
            tr("purchase_amount_refused", {{"amount", "4.99 USD"}, {"shown", "39.99 USD"}}));
  EXPECT_FALSE(shown("purchase-awaiting-amount"));
  EXPECT_EQ(platform.urls->launched.size(), 2u) << "no payment opened";
  // The order is dropped in the background, so the test waits for the request. The count covers
  // the whole test: leaving the two waiting pages earlier dismissed nothing.
  EXPECT_TRUE(runMainLoopUntil(
      [&] { return backend->requests("POST", "/orders/2001/dismiss").size() == 1; }));
  // The refusal must not lock the form; the user can still pay or go back.
  EXPECT_TRUE(tester->isEnabled(byKey(Key("purchase-pay"))));
  tester->tap(byKey(Key("purchase-back")));
  settle();
  ASSERT_TRUE(page.done());
  EXPECT_FALSE(page.get());
}

TEST_F(PurchasePageTest, AnOrderOfAClosedLocationIsSentAgainAcceptingItAndOpensThePayment) {
  country("DE");
  // Refuses the order until it says that the closed location is accepted, then charges it as
  // usual. A page that repeated the same order would never get through.
  backend->on("POST", "/orders/create", [](const FakeRequest& r) {
    if (r.json().value("accept_closed", false)) return orderCharged()(r);
    return FakeResponse::json(409, {{"status", "error"},
                                    {"error_code", "location_not_open_from_russia"},
                                    {"alternatives", json::array()}});
  });
  auto page = open();
  tester->tap(byKey(Key("purchase-term-de-2-12m")));
  tester->pump();
  pay();
  ASSERT_TRUE(shown("ru-closed-dialog"));
  tester->tap(byKey(Key("ru-closed-anyway")));
  ASSERT_TRUE(awaitingPayment());
  const auto sent = backend->requests("POST", "/orders/create");
  // The first order asks for the check without accepting anything, and the second is sent only
  // after the user's tap in the dialog.
  ASSERT_EQ(sent.size(), 2u);
  const json first = sent[0].json();
  EXPECT_EQ(first.value("pricing_id", ""), "de-2-12m") << sent[0].body;
  EXPECT_EQ(first.value("payment_method", ""), "stripe_card") << sent[0].body;
  EXPECT_EQ(first.value("ru_open_check", false), true);
  EXPECT_FALSE(first.contains("accept_closed"));
  EXPECT_EQ(sent[1].json().value("accept_closed", false), true);
  // One launch for two orders: the refused one opened no payment.
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  EXPECT_EQ(platform.urls->launched[0], "https://pay.example/2001");
}

// The shared tab sells only the terms with a shared quote, at the shared price, names itself and
// orders the shared tier; a place without a shared quote says it sells none.
TEST_F(PurchasePageTest, TheSharedTabShowsTheSharedTermsAtTheSharedPriceAndOrdersThem) {
  country("DE");
  backend->on("POST", "/orders/create", orderCharged());
  // A copy, so the shared quote added to its month does not reach the package that the second part
  // of the test opens.
  VpnPackage package = purchasePackage();
  package.pricing[0].sharedVpn =
      SharedVpnQuote{.price = "1.99", .currency = "USD", .available = true, .maxClients = 6};
  auto page = open(true, package);
  EXPECT_TRUE(tester->exists(byText(tr("purchase_shared_title"))));
  // The hint takes its number from the quote's maxClients of 6.
  EXPECT_EQ(tester->textOf(byKey(Key("purchase-shared-hint"))),
            trPlural("purchase_shared_hint", 6, {{"clients", "6"}}));
  EXPECT_TRUE(shown("purchase-term-de-2-1m"));
  EXPECT_FALSE(shown("purchase-term-de-2-12m")) << "no shared quote for a year";
  EXPECT_TRUE(tester->exists(byText("1.99 USD")));
  EXPECT_FALSE(tester->exists(byText("4.99 USD")));
  EXPECT_FALSE(shown("purchase-quantity"));
  pay();
  ASSERT_TRUE(awaitingPayment());
  const auto sent = backend->requests("POST", "/orders/create");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json().value("pricing_id", ""), "de-2-1m") << sent[0].body;
  // The tier decides the price at the service too: with "shared" the fake charges 1.99, as shown,
  // and without it 4.99, which the page would refuse.
  EXPECT_EQ(sent[0].json().value("vpn_tier", ""), "shared") << sent[0].body;
  // Closes the waiting page so the next one opens from the home route.
  completeRoute(*tester, kSubscriptionPageRoute);
  settle();

  // The same tab without any shared quote: an error in place of the terms, and a pay button that
  // can't be used.
  auto none = open(true);
  EXPECT_EQ(tester->textOf(byKey(Key("purchase-error"))), tr("shared_error_location"));
  EXPECT_FALSE(shown("purchase-term-de-2-1m"));
  EXPECT_FALSE(tester->isEnabled(byKey(Key("purchase-pay"))));
}

// A quote for another term than the one chosen is not shown as that term's price: the page says
// the terms changed and charges the term's own price.
TEST_F(PurchasePageTest, AQuoteForAnotherTermIsNotTakenAsTheChosenTermsPrice) {
  country("DE");
  // Stores the code before the page opens, the way a promo link would have left it.
  Prefs::resetForTest({{kPendingOrderPromoKey, PrefValue(std::string("DEMO10"))}});
  // The fake gives the one-month quote whatever term is asked for, so after the switch to 12
  // months its answer no longer fits.
  backend->on("POST", "/orders/quote", FakeResponse::success(demoMonthQuote()));
  auto page = open();
  runMainLoopUntil([&] {
    tester->pump();
    return shown("promo-applied");
  });
  settle();
  tester->tap(byKey(Key("purchase-term-de-2-12m")));
  settle();
  runMainLoopUntil([&] {
    tester->pump();
    // The first quote was for the month; the second is the one asked for after the term changed.
    return backend->requests("POST", "/orders/quote").size() >= 2;
  });
  settle();
  EXPECT_EQ(tester->textOf(byKey(Key("purchase-error"))), tr("promo_terms_changed"));
  // The old total must be gone and the year's full price back, so the discount of one term never
  // stands beside another.
  EXPECT_FALSE(tester->exists(byText("4.50 USD")));
  EXPECT_TRUE(tester->exists(byText("39.99 USD")));
}

TEST_F(PurchasePageTest, ALinkCodeIsQuotedOnceAndClearedWhenThePurchaseStarts) {
  country("DE");
  Prefs::resetForTest({{kPendingOrderPromoKey, PrefValue(std::string("DEMO10"))}});
  backend->on("POST", "/orders/quote", FakeResponse::success(demoMonthQuote()));
  backend->on("POST", "/orders/create", orderCharged());
  auto page = open();
  runMainLoopUntil([&] {
    tester->pump();
    return shown("promo-applied");
  });
  settle();
  const auto quotes = backend->requests("POST", "/orders/quote");
  // One request only: rebuilding and settling the page must not ask for the quote again.
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(quotes[0].json().value("promo_code", ""), "DEMO10");
  // The bar charges the quoted total; a one-time purchase has no next payment.
  EXPECT_TRUE(tester->exists(byText("4.50 USD"))) << "the bar does not show the quoted total";
  EXPECT_TRUE(shown("checkout-total-due"));
  EXPECT_FALSE(shown("promo-next-payment"));
  // The fake charges 4.50 for the code, equal to the quoted total, so the order passes the amount
  // check and reaches the waiting view.
  pay();
  ASSERT_TRUE(awaitingPayment());
  const auto orders = backend->requests("POST", "/orders/create");
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].json().value("promo_code", ""), "DEMO10") << orders[0].body;
  // The stored code is gone once the purchase has started, so a later purchase does not pick it up
  // again.
  EXPECT_FALSE(Prefs::current()->getString(kPendingOrderPromoKey));
}

TEST_F(PurchasePageTest, AFailedLaunchStaysWithItsTextAndAPaidOrderOpensNoBrowser) {
  country("DE");
  backend->on("POST", "/orders/create", orderCharged());
  // The launcher now reports that it could not open the URL.
  platform.urls->answer = false;
  auto page = open();
  pay();
  runMainLoopUntil([&] {
    tester->pump();
    return shown("purchase-error");
  });
  EXPECT_EQ(tester->textOf(byKey(Key("purchase-error"))), tr("purchase_payment_open_failed"));
  // The failure leaves the page open, so the same form can pay again below.
  EXPECT_FALSE(page.done());
  EXPECT_FALSE(breadcrumb()) << "no checkout was opened";

  // One left by an earlier checkout goes with the purchase paid at once.
  await(CheckoutBreadcrumbStore::save({.startedAt = clock.wallNow(), .kind = "web"},
                                      ReminderAccount::capture()));
  // Makes sure there is a breadcrumb to remove; otherwise the last check would pass without
  // showing anything.
  ASSERT_TRUE(breadcrumb());
  backend->on("POST", "/orders/create", orderCharged(true));
  // Forgets the failed launch, so the list shows only what the paid order does.
  platform.urls->launched.clear();
  pay();
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return page.done();
  }));
  EXPECT_TRUE(page.get());
  EXPECT_TRUE(platform.urls->launched.empty());
  // The removal may end after the page has closed, so it is polled for.
  EXPECT_TRUE(runMainLoopUntil([&] { return !breadcrumb(); }));
}

TEST_F(PurchasePageTest, AGatewayRefusalOffersAnotherMethodAndOrdersWithIt) {
  country("DE");
  // Only an order by PayPal is accepted. Any other method gets the refusal that names PayPal as
  // its alternative.
  backend->on("POST", "/orders/create", [](const FakeRequest& r) {
    if (r.json().value("payment_method", "") == "paypal") {
      return orderCharged()(r);
    }
    return FakeResponse::json(
        409, {{"status", "error"},
              {"error_code", "gateway_unavailable"},
              {"data", {{"method", "stripe_card"}, {"alternatives", json::array({"paypal"})}}}});
  });
  auto page = open();
  pay();
  ASSERT_TRUE(shown("gateway-alternative-paypal"));
  // Choosing the alternative sends the order by itself; the test does not tap pay a second time.
  tester->tap(byKey(Key("gateway-alternative-paypal")));
  ASSERT_TRUE(awaitingPayment());
  const auto sent = backend->requests("POST", "/orders/create");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].json().value("payment_method", ""), "paypal");
}

TEST_F(PurchasePageTest, APaymentInTheBrowserIsAwaitedOnThePageUntilTheServiceIsListed) {
  country("DE");
  backend->on("POST", "/orders/create", orderCharged());
  // The service is not listed yet, so checks made now find no payment.
  servicesListOrdered(false);
  auto page = open();
  pay();
  ASSERT_TRUE(awaitingPayment());
  EXPECT_FALSE(page.done());
  EXPECT_FALSE(shown("purchase-pay"));
  std::optional<CheckoutBreadcrumb> started;
  // The breadcrumb is saved in the background. The condition stores what it reads, so the lines
  // below can look into the same value.
  ASSERT_TRUE(runMainLoopUntil([&] { return (started = breadcrumb()).has_value(); }));
  EXPECT_EQ(started->kind, "web");
  // The service id comes from the order's answer and the price is the text the bar showed.
  EXPECT_EQ(started->serviceId, std::optional<std::string>("1489"));
  EXPECT_EQ(started->price, std::optional<std::string>("4.99 USD"));
  EXPECT_FALSE(started->freeTrial);

  // A check the user asks for before the payment arrived says so.
  tester->tap(byKey(Key("purchase-awaiting-check")));
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return shown("purchase-awaiting-not-seen");
  }));
  EXPECT_FALSE(page.done());

  // "I didn't complete the payment" goes back to the form; paying again waits again.
  tester->tap(byKey(Key("purchase-payment-not-completed")));
  tester->pump();
  EXPECT_TRUE(shown("purchase-pay"));
  pay();
  ASSERT_TRUE(awaitingPayment());
  // The notice belonged to the earlier wait and must not carry over into the new one.
  EXPECT_FALSE(shown("purchase-awaiting-not-seen"));

  // The watch's next check finds the paid service: the page closes as ordered.
  servicesListOrdered(true);
  // Counted before the clock moves, so that a check by the watch can be told from those made
  // earlier.
  const size_t reads = backend->requests("GET", "/services/active").size();
  clock.advance(std::chrono::seconds(4));
  tester->pump();
  // After four seconds there is no new read. The fifth second brings the check, which finds
  // service 1489 and closes the page.
  EXPECT_EQ(backend->requests("GET", "/services/active").size(), reads);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return page.done();
  }));
  EXPECT_TRUE(page.get());
  EXPECT_TRUE(runMainLoopUntil([&] { return !breadcrumb(); })) << "a paid checkout is forgotten";
}

TEST_F(PurchasePageTest, AnUnknownOutcomeHoldsTheCheckoutInTheRecoveryView) {
  country("DE");
  // A 503 with no body doesn't tell whether the order was made, so the page must not simply offer
  // to pay again.
  backend->on("POST", "/orders/create", FakeResponse::text(503, ""));
  // The service knows of no pending order, which is what finally lets the user back to the form.
  backend->on("GET", "/orders/pending", FakeResponse::success(json::array()));
  auto page = open();
  pay();
  runMainLoopUntil([&] {
    tester->pump();
    return shown("checkout-recovery");
  });
  ASSERT_TRUE(shown("checkout-recovery"));
  EXPECT_FALSE(shown("purchase-pay"));
  // The way back shows up later than the view itself, so it has its own wait.
  runMainLoopUntil([&] {
    tester->pump();
    return shown("checkout-recovery-back");
  });
  ASSERT_TRUE(shown("checkout-recovery-back")) << "a server error makes the empty list final";
  tester->tap(byKey(Key("checkout-recovery-back")));
  tester->pumpAndSettle();
  // Back on the form the user can order anew.
  EXPECT_TRUE(shown("purchase-pay"));
}

// The 12-month term of the page offers the annual code of the account's free tier policy, as the
// program reads it, beside the codes the backend lists.
class PurchaseFreePolicyTest : public PurchasePageTest {
 protected:
  // The codes offered at 12 months, once the listed one shows (the annual code comes with it).
  std::vector<std::string> yearOffers(const json& policy) {
    // Connects the page to the free tier policy, and must come before open() so that the offers
    // can read it.
    installPurchaseFreeUiPolicy();
    country("DE");
    fakes::FreeVpnFakeData free = fakes::freeVpnSampleData();
    // Replaces the sample's whole policy, so a test sees only the keys it passes.
    free.capabilities["ui_policy"] = policy;
    fakes::installFreeVpnRoutes(*backend, free);
    backend->on("POST", "/promocodes/offers",
                FakeResponse::success(json::array({{{"code", "LISTED5"}}})));
    // Kept in a member because the page stays open after this method returns.
    page = open();
    tester->tap(byKey(Key("purchase-term-de-2-12m")));
    EXPECT_TRUE(runMainLoopUntil([&] {
      tester->pump();
      return shown("promo-offer-LISTED5");
    }));
    // Lets the remaining offers appear before they are collected, as the wait above looks only for
    // the listed one.
    tester->pumpAndSettle();
    std::vector<std::string> codes;
    for (Element* e : tester->findAll(byKeyPrefix("promo-offer-")))
      codes.push_back(e->widget()->key.value().substr(std::string("promo-offer-").size()));
    return codes;
  }
  std::optional<Task<bool>> page;
};

// The policy's code is offered in capitals, "summer25" as SUMMER25, and stands after the one the
// backend lists.
TEST_F(PurchaseFreePolicyTest, TheYearOffersTheAccountsAnnualCode) {
  EXPECT_EQ(yearOffers({{"auto_promo_code", "summer25"}}),
            (std::vector<std::string>{"LISTED5", "SUMMER25"}));
}

// With the switch off, the listed code is the only one left. The wait in yearOffers still ends,
// because it depends on that code alone.
TEST_F(PurchaseFreePolicyTest, AnAnnualCodeTheAccountTurnedOffIsNotOffered) {
  EXPECT_EQ(yearOffers({{"auto_blum83_enabled", false}}), (std::vector<std::string>{"LISTED5"}));
}

}  // namespace
}  // namespace quelvo::testing

// End to end against quelvo-sim: the Happ upgrade opens the simulator's https pay page in the
// browser, visiting a pay page (https, or the plain "/sim/pay/" twin) settles its invoice, and the
// purchase page charges "DEMO10"'s quoted total and waits until the pay page has settled its order;
// each payment is listed with what it charged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "fake/fake_platform.h"
#include "localization/translations.h"
#include "pages/purchase/subscription_page.h"
#include "services/checkout/checkout_install.h"
#include "services/happ_connect_policy.h"
#include "services/invite_after_payment.h"
#include "services/my_api/account_calls_state.h"
#include "services/my_api/active_services_api.h"
#include "services/my_api/happ_link_api.h"
#include "services/my_api/my_api.h"
#include "services/my_api/order_api.h"
#include "services/my_api/pending_orders_api.h"
#include "services/my_api/renewal_checkout_api.h"
#include "services/my_api/service_api.h"
#include "services/my_api/transactions_api.h"
#include "services/my_vpn/daemon_client.h"
#include "services/prefs/prefs.h"
#include "session/store_fixture.h"
#include "support/curl_visit.h"
#include "support/simulator_process.h"
#include "testing/widget_tester.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

// Runs the real API layer against a simulator process of its own, with the platform faked so that
// opened links are recorded. The API session, the policy and the account state are static, so they
// are reset on the way in and on the way out.
class CheckoutSimulator : public StoreTest {
 protected:
  CheckoutSimulator() {
    // The earlier value is copied before setenv replaces it, since the pointer from getenv may not
    // survive that call.
    if (const char* saved = std::getenv(kDaemonSocketEnv)) savedSocket_ = saved;
    setenv(kDaemonSocketEnv, sim.env("QUELVOVPN_SOCKET").c_str(), 1);
    // The resets come before the session, the endpoint and the checkout are installed; the other
    // way round they would wipe the new setup.
    MyAPI::resetForTest();
    resetAccountCallsForTest();
    HappConnectPolicy::resetForTest();
    MyAPI::installSession();
    MyAPI::_setSession(makeStore());
    // The hook captures this fixture and asks the simulator for its address on each call, so it
    // must not be used after the fixture is gone.
    MyAPI::hooks().endpoint.currentBase = [this] { return sim.desktopBase(); };
    installCheckout();
  }
  // This body runs before the members are destroyed, so the static state is reset while the
  // simulator and the platform still exist.
  ~CheckoutSimulator() override {
    HappConnectPolicy::resetForTest();
    resetAccountCallsForTest();
    MyAPI::resetForTest();
    if (savedSocket_) {
      setenv(kDaemonSocketEnv, savedSocket_->c_str(), 1);
    } else {
      // A variable that was not set before is removed again, not left behind as an empty string.
      unsetenv(kDaemonSocketEnv);
    }
  }
  // Drives a task to its end from synchronous test code. The main loop serves the real traffic
  // with the simulator, while the fake clock has to be run by hand on each turn for the work
  // scheduled on it. A timeout is recorded as a failure, but `get` is still called afterwards.
  template <class T>
  T await(const Task<T>& task) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return task.done();
    })) << "the task did not finish";
    return task.get();
  }
  // Reads the list afresh on each call. A failed read is reported as a test failure and then
  // treated as an empty list, so false alone doesn't prove that the invoice is gone.
  bool pendingListed(const std::string& invoice) {
    const auto orders = await(PendingOrdersApi::getPendingOrders());
    EXPECT_TRUE(orders.isSuccess());
    for (const auto& order : orders.value().value_or(std::vector<PendingOrder>{})) {
      if (order.invoiceId == invoice) return true;
    }
    return false;
  }
  std::string caFile() const { return sim.env("QUELVO_EXTRA_ROOTS_FILE"); }

  SimulatorProcess sim;
  fake::FakePlatform platform;

 private:
  // Empty when the variable was not set, which is different from being set to an empty string.
  std::optional<std::string> savedSocket_;
};

TEST_F(CheckoutSimulator, TheHappUpgradePaysOnTheSimulatorsHttpsPage) {
  // The service link belongs to an account, so signing in has to come first.
  ASSERT_TRUE(
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234"))
          .isSuccess());
  const auto link = await(HappLinkApi::getServiceHappLink("1485"));
  ASSERT_TRUE(link.isSuccess());
  // Before payment the link carries an upgrade address and the route flag is off. After payment
  // both are expected the other way round.
  ASSERT_TRUE(link.value()->upgradeCheckoutUrl);
  EXPECT_FALSE(link.value()->multiRouteX2);

  const auto outcome = await(HappConnectPolicy::openUpgradeCheckout(
      link.value()->upgradeCheckoutUrl, "en", true, "1485", "happ_page"));
  EXPECT_EQ(outcome, CheckoutOutcome::external);
  // The fake platform records the address instead of opening a browser, and the test then plays
  // the browser by visiting it.
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  const std::string launched = platform.urls->launched[0];
  // With a start position of 0, rfind works as a prefix test. The port is left out because the
  // check doesn't depend on it.
  EXPECT_EQ(launched.rfind("https://127.0.0.1:", 0), 0u) << launched;

  EXPECT_EQ(curlVisit(launched, caFile()), 200);
  // The link is fetched again because the first answer is only a snapshot from before the payment.
  const auto upgraded = await(HappLinkApi::getServiceHappLink("1485"));
  ASSERT_TRUE(upgraded.isSuccess());
  EXPECT_TRUE(upgraded.value()->multiRouteX2);
  EXPECT_FALSE(upgraded.value()->upgradeCheckoutUrl);
}

TEST_F(CheckoutSimulator, APaidInvoiceLeavesThePendingOrders) {
  ASSERT_TRUE(
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234"))
          .isSuccess());
  ASSERT_TRUE(pendingListed("inv-1001"));
  // The variable holds a comma-separated list and the first entry is used. Without a comma, find
  // returns npos and substr keeps the whole string.
  const std::string site =
      sim.env("QUELVO_SITE_BASES").substr(0, sim.env("QUELVO_SITE_BASES").find(','));
  // An id that is no invoice answers 404, so the 200 that follows is specific to the real one.
  EXPECT_EQ(curlVisit(site + "/sim/pay/not%20an%20invoice", ""), 404);
  // The plain page needs no root certificate, hence the empty file name.
  EXPECT_EQ(curlVisit(site + "/sim/pay/inv-1001", ""), 200);
  EXPECT_FALSE(pendingListed("inv-1001"));
}

// Each order, renewal and trial paid on its page is listed first among the payments, with what it
// charged; a year's renewal costs what the catalogue asks for a new year in that place.
TEST_F(CheckoutSimulator, EachPaymentIsListedWithWhatItChargedAndARenewalCostsTheCataloguePrice) {
  ASSERT_TRUE(
      await(MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "trial@quelvovpn.test", "demo1234"))
          .isSuccess());
  // Fetches the history anew each time, so a list taken before a payment is never compared with
  // the state after it.
  const auto payments = [&] {
    const auto list = await(TransactionsApi::getTransactionHistory());
    EXPECT_TRUE(list.isSuccess());
    return list.value().value_or(std::vector<Transaction>{});
  };
  ASSERT_TRUE(payments().empty());
  // A failed ASSERT in here leaves only this lambda, not the test. The size checks after each
  // payment then stop the test.
  const auto pay = [&](const DataOrFailure<OrderResponse>& order) {
    ASSERT_TRUE(order.isSuccess());
    ASSERT_TRUE(order.value()->paymentUrl);
    // A second visit pays nothing more.
    EXPECT_EQ(curlVisit(*order.value()->paymentUrl, caFile()), 200);
    EXPECT_EQ(curlVisit(*order.value()->paymentUrl, caFile()), 200);
  };

  // A new year in Berlin.
  pay(await(OrderApi::createOrder("de-2", "USD", std::nullopt, "de", "stripe_card", "de-2-12m")));
  auto list = payments();
  // The pay page was visited twice, so a size of 1 also shows that the second visit added no
  // payment.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].amount, "39.99");
  EXPECT_EQ(list[0].currency, "USD");
  EXPECT_EQ(list[0].type, "purchase");
  EXPECT_EQ(list[0].status, "completed");

  // Its renewal for a year costs the same as the new year.
  const auto services = await(ActiveServicesApi::getActiveServices({.includeFree = false}));
  // Exactly one service may exist here, so the front one is surely the one just bought.
  ASSERT_TRUE(services.isSuccess() && services.value() && services.value()->size() == 1);
  const std::string id = services.value()->front()->id;
  const AccountRequestScope scope = MyAPI::captureAccountRequestScope();
  const auto info = await(ServiceApi::getServiceRenewalInfo(id, scope, {}));
  ASSERT_TRUE(info.isSuccess());
  std::optional<RenewalOption> year;
  // Options of other lengths are skipped. If several had 12 months, the last would be kept.
  for (const RenewalOption& o : info.value()->options)
    if (o.months() == 12) year = o;
  ASSERT_TRUE(year);
  EXPECT_EQ(year->price, "39.99");
  // The price just read is sent along as the expected total, and the same 39.99 must then show up
  // in the payment.
  pay(await(RenewalCheckoutApi::renewServiceCheckout(id, "stripe_card", scope, {}, year->pricingId,
                                                     {.expectedTotal = year->price})));
  list = payments();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].amount, "39.99");
  EXPECT_EQ(list[0].type, "renewal");

  // The trial charges nothing today.
  pay(await(OrderApi::createOrder("de-2", "USD", std::nullopt, "de", "stripe_card", "de-2-1m",
                                  {.subscribe = true, .trial = true})));
  list = payments();
  // The trial also has a pay page and is listed like the others, only with 0.00. That makes three
  // entries, with the first purchase pushed back to index 2.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].amount, "0.00");
  EXPECT_EQ(list[0].type, "trial");
  EXPECT_EQ(list[2].type, "purchase") << "the newest first";
}

// The smallest package the purchase page can be opened with here: one place with a single
// one-month price of 4.99 USD. Its ids match the "de-2" and "de-2-1m" that the simulator also
// takes in orders.
VpnPackage berlin() {
  return VpnPackage::fromJson(RecordJson(nlohmann::json{
      {"id", "de-2"},
      {"names", nlohmann::json::array({{{"lang", "en"}, {"name", "Berlin"}}})},
      {"pricing",
       nlohmann::json::array(
           {{{"id", "de-2-1m"}, {"price", "4.99"}, {"currency", "USD"}, {"term", "1"}}})}}));
}

// The purchase page on top of a navigator, against the same simulator.
class PurchaseSimulator : public CheckoutSimulator {
 protected:
  PurchaseSimulator() {
    Prefs::resetForTest();
    InviteAfterPayment::resetForTest();
    // Built here and not as a plain member, so that the static state is reset before any widget
    // exists. It shares the fixture's clock, so timers and frames move together.
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 2400});  // the whole form in view
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                // The builder supplies a context from below the
                                                // navigator, which the page needs in order to be
                                                // pushed onto it. It is stored during the build, so
                                                // `home` is null until the first pump.
                                                return Builder([this](BuildContext& c) {
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    tester->pump();
  }
  // Runs before the base destructor, so the widgets are gone before the simulator and the session
  // they talk to.
  ~PurchaseSimulator() override {
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    InviteAfterPayment::resetForTest();
  }
  // Works like await but also pumps a frame on each turn, so a condition on visible widgets can
  // come true. It returns false on timeout and leaves the judgement to the caller.
  bool until(const std::function<bool()>& ready) {
    return runMainLoopUntil([&] {
      clock.runUntilIdle();
      tester->pump();
      return ready();
    });
  }
  bool shown(const std::string& key) const { return tester->exists(byKey(Key(key))); }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
};

TEST_F(PurchaseSimulator, ThePromoTotalIsChargedAndThePaymentIsAwaitedUntilPaid) {
  // Waits through until() below, so the widget tree keeps being pumped while the sign-in runs.
  const auto signing =
      MyAPI::signIn(MyAPI::beginAuthenticationAttempt(), "demo@quelvovpn.test", "demo1234");
  ASSERT_TRUE(until([&] { return signing.done(); }));
  ASSERT_TRUE(signing.get().isSuccess());

  SubscriptionPageInputs in;
  in.package = berlin();
  in.countryId = "de";
  in.cityId = "de-ber";
  in.selectedLocationLabel = "Germany · Berlin";
  // The returned task stays open as long as the page does, so its state tells whether the page has
  // closed.
  auto page = subscriptionPageSeams().open(home, std::move(in));
  // The simulator offers its code; the user takes the offer.
  ASSERT_TRUE(until([&] { return shown("promo-offer-DEMO10") && shown("purchase-pay"); }));
  tester->pumpAndSettle();  // the slide-in ends; a moving route takes no taps
  tester->tap(byKey(Key("promo-offer-DEMO10")));
  ASSERT_TRUE(until([&] { return shown("promo-applied"); }));
  EXPECT_TRUE(shown("checkout-total-due"));
  // The package asks 4.99, so 4.50 shows that the bar took the quote's total after the code was
  // applied.
  EXPECT_TRUE(tester->exists(byText("4.50 USD"))) << "the bar charges the quoted total";
  EXPECT_FALSE(shown("promo-next-payment")) << "a one-time purchase has no next payment";

  tester->tap(byKey(Key("purchase-pay")));
  ASSERT_TRUE(until([&] { return shown("purchase-awaiting"); }));
  ASSERT_EQ(platform.urls->launched.size(), 1u);
  // Launching the payment alone must not finish the purchase.
  EXPECT_FALSE(page.done());

  // Not paid yet: a check says so and the page stays.
  tester->tap(byKey(Key("purchase-awaiting-check")));
  ASSERT_TRUE(until([&] { return shown("purchase-awaiting-not-seen"); }));
  EXPECT_FALSE(page.done());

  // Settles the order on the simulator's side. The page is still waiting, and the next check is
  // what finds the payment.
  EXPECT_EQ(curlVisit(platform.urls->launched[0], caFile()), 200);
  tester->tap(byKey(Key("purchase-awaiting-check")));
  ASSERT_TRUE(until([&] { return page.done(); }));
  // The page closes by itself after the successful check and reports true to whoever opened it.
  EXPECT_TRUE(page.get());
}

}  // namespace
}  // namespace quelvo::testing

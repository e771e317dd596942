// After the purchase page of the tested route, on the fake trial engine and the fake clock: what
// the checkout reports, the move to the bought service with its connect retries, the switch's
// guards (once per flow, busy, a gone page or account) and the yours page it ends on.
#include "features/nopay/checkout/nopay_after_payment.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "fakes/fake_backend.h"
#include "features/nopay/checkout/nopay_checkout.h"
#include "features/nopay/checkout/nopay_keep_flow.h"
#include "features/nopay/checkout/nopay_yours_page.h"
#include "features/nopay/events/nopay_test_cart.h"
#include "features/nopay/screens/nopay_signin_sheet.h"
#include "nopay_screens/nopay_screens_fixture.h"
#include "pages/purchase/subscription_page.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"
#include "utils/page_registry.h"

// Its own namespace: the folder builds as one unit with the keep flow's tests.
namespace quelvo::testing::after_payment {
namespace {

constexpr const char* kToken = "token-of-the-buyer";

// What the scripted host and purchase page do, and what they saw.
struct AfterScript {
  // What ownVpnCount answers. The flow learns of a purchase from this number rising above the
  // count passed in from before the checkout.
  int own = 0;
  int boughtOnPage = 0;        // own services the purchase page adds
  std::vector<bool> connects;  // answers in order; false after the list
  Duration connectTakes{40};   // each try lasts this long on the fake clock
  bool connectThrows = false;
  std::vector<MonoTime> tries;
  std::vector<std::string> hostCalls;
  std::function<void(size_t)> onTry;  // called with the try's number, from 1
};
// Points at the running test's script from SetUp to TearDown, because the scripted functions below
// are plain functions with no fixture to capture. They dereference it unchecked, so no task may
// run them after TearDown clears it.
AfterScript* script = nullptr;

// Notes the start time before it sleeps, so tries holds when attempts began, not when they ended.
// n is taken before the suspension and picks the answer: with connects {false, false, true} the
// third try succeeds and a fourth would fail again. A throwing try still lasts connectTakes first.
Task<bool> scriptedConnect() {
  script->tries.push_back(scheduler().now());
  const size_t n = script->tries.size();
  if (script->onTry) script->onTry(n);
  Task<void> taking = sleep(script->connectTakes);
  co_await taking;
  if (script->connectThrows) throw std::runtime_error("connect failed");
  co_return n <= script->connects.size() && script->connects[n - 1];
}

// Answers false even when it added a service, so a test that ends in "paid" shows that the
// purchase was recognised by the service count and not by the page's answer.
Task<bool> scriptedPurchasePage(BuildContext*, SubscriptionPageInputs) {
  script->own += script->boughtOnPage;
  return readyTask(false);
}

VpnPackage berlinPackage() {
  VpnPackage p;
  p.id = "101";
  p.names = {{"en", "Berlin"}};
  p.rawCityId = "Berlin";
  Pricing pricing;
  pricing.id = "1";
  pricing.price = "5.00";
  pricing.currency = "USD";
  pricing.term = "1";
  pricing.period = "month";
  pricing.pricingId = "p101";
  p.pricing = {pricing};
  p.ready = 1;
  return p;
}

// The ids here have to agree with berlinCarryover: group g-de, city Berlin, package 101. The
// country goes through text so that the array holds plain nlohmann::json values.
nlohmann::json catalogueJson() {
  VpnCountry de;
  de.id = "g-de";
  de.flag = "de";
  de.defaultPackageId = "101";
  de.packages = {berlinPackage()};
  return nlohmann::json::array({nlohmann::json::parse(de.toJson().dump())});
}

Carryover berlinCarryover() {
  Carryover c;
  CarryoverLocation exit;
  exit.groupId = "g-de";
  exit.cityId = "Berlin";
  exit.packageId = 101;
  exit.country = "de";
  exit.countryName = "Germany";
  exit.cityName = "Berlin";
  c.locations = {exit};
  return c;
}

// The plan for tests that enter at _afterCheckout or switchToPaid and so load no catalogue. It
// names the same package and place as the carryover.
NopayOrderPlan berlinPlan() {
  NopayOrderPlan plan;
  plan.package = berlinPackage();
  plan.groupId = "g-de";
  plan.cityId = "Berlin";
  plan.countryCode = "DE";
  plan.countryName = "Germany";
  plan.cityName = "Berlin";
  return plan;
}

// Fixture that builds a keep flow on the base fixture's engine, with a scripted host and purchase
// page. Tests either run the whole keep or call the steps after the checkout directly, moving time
// by hand.
class NopayAfterPaymentTest : public NopayScreensTest {
 protected:
  // The access token, the bridge's flags and the seams are global and outlive a test, so they are
  // put into a known state before the flow is made. The bridge's two flags matter most: one left
  // true would change the checkout result the next test reads.
  void SetUp() override {
    NopayScreensTest::SetUp();
    script = &s;
    MyAPI::resetForTest();
    PackageListApi::resetForTest();
    PageRegistry::resetForTest();
    MyAPI::_setAccessToken(std::string(kToken));
    NopayCheckoutBridge::trialChosen() = false;
    NopayCheckoutBridge::oneTimeChosen() = false;
    installNopayKeepScreens();
    subscriptionPageSeams().open.replace(scriptedPurchasePage);
    nopayKeepSeams().appEvent.replace([](const std::string&, nlohmann::ordered_json) {});
    flow = makeFlow();
  }
  // The flow goes first: it holds the engine by reference and its host reads script, so both must
  // still exist then. The base class's teardown comes last for the same reason.
  void TearDown() override {
    flow.reset();
    nopayKeepSeams().appEvent.replace(nullptr);
    subscriptionPageSeams().open.replace(nullptr);
    NopayCheckoutBridge::sink().reset();
    NopayCheckoutBridge::trialChosen() = false;
    NopayCheckoutBridge::oneTimeChosen() = false;
    backend.reset();
    PackageListApi::resetForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    script = nullptr;
    NopayScreensTest::TearDown();
  }

  // The host's answers read script when they are called, not when the flow is made, so a test may
  // change own or connects between steps.
  static std::unique_ptr<NopayKeepFlow> makeFlowOn(NopayEngine& e) {
    return std::make_unique<NopayKeepFlow>(
        e, NopayKeepHost{.addServer = [] { return readyTask(); },
                         .reloadServices =
                             [] {
                               script->hostCalls.push_back("reloadServices");
                               return readyTask();
                             },
                         .ownVpnCount = [] { return script->own; },
                         .connectOwn = scriptedConnect});
  }
  std::unique_ptr<NopayKeepFlow> makeFlow() { return makeFlowOn(*engine); }

  // The catalogue from the fake backend, for a checkout run through the keep.
  void serveCatalogue() {
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    backend->on("GET", "/packages/full-list", fakes::FakeResponse::success(catalogueJson()));
    backend->setFallback([](const fakes::FakeRequest&) { return fakes::FakeResponse::success(); });
  }

  // The page is looked up at the time the flow asks, so setting pageGone in the middle of a step
  // makes the home page vanish for a flow that already holds this context.
  NopayFlowContext ctx() {
    return NopayFlowContext([this] { return pageGone ? nullptr : page; });
  }
  // Captures the account signed in at this moment. A test that changes the token afterwards leaves
  // the flow with a scope of the earlier account.
  AccountRequestScope scope() { return MyAPI::captureAccountRequestScope(); }

  // Runs the loop and the fake clock, half a second at a time, until done.
  bool runUntil(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      settle();
      if (done()) return true;
      tester.pump(Duration(500));
      return false;
    });
  }
  // Returns void because a fatal assertion needs that, so a result is read from the task
  // afterwards. The get() on a failed task brings its exception into the test instead of letting
  // it pass as finished.
  template <class T>
  void finish(const Task<T>& task) {
    ASSERT_TRUE(runUntil([&] { return task.done(); })) << "the step did not finish";
    if (task.failed()) task.get();
  }
  bool yoursShown() {
    const auto names = routeNames(tester);
    return std::find(names.begin(), names.end(), kNopayYoursPageRoute) != names.end();
  }
  // Results in the order they were logged since the record was last cleared; a test with two
  // checkouts sees both.
  std::vector<std::string> results() const {
    std::vector<std::string> out;
    for (const auto& e : events("nopay_checkout_result")) out.push_back(e["result"]);
    return out;
  }
  size_t count(const std::string& call) const {
    return static_cast<size_t>(std::count(engine->calls.begin(), engine->calls.end(), call));
  }
  // Start of try i counted from the start of the first one, which makes it independent of where
  // the fake clock stands. The index must exist, so tests check the number of tries before they
  // call this.
  int64_t triedAtMs(size_t i) const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(s.tries[i] - s.tries[0]).count();
  }

  AfterScript s;
  bool pageGone = false;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<NopayKeepFlow> flow;
};

TEST_F(NopayAfterPaymentTest, AKeptRouteBoughtSwitchesAfterTwoFailedConnectsAndShowsItsPage) {
  serveCatalogue();
  engine->carry = berlinCarryover();
  // One service before the checkout and one added by the page: the count goes from 1 to 2, which
  // is what makes this a purchase.
  s.own = 1;
  s.boughtOnPage = 1;
  s.connects = {false, false, true};
  auto keeping = flow->keep(ctx());
  // The catalogue comes over loopback on real time; the fake clock moves once the tries began.
  ASSERT_TRUE(runMainLoopUntil([&] {
    settle();
    return !s.tries.empty() || keeping.done();
  }));
  ASSERT_TRUE(runUntil([&] { return yoursShown(); }));
  EXPECT_EQ(results(), std::vector<std::string>{"paid"});
  ASSERT_EQ(s.tries.size(), 3u);
  // The first try takes 40 ms and the wait of 8,000 ms begins when it ends, so the second starts
  // at 8,040 ms and the third at twice that.
  EXPECT_EQ(triedAtMs(1), 8'040) << "8 s after the failed try ended";
  EXPECT_EQ(triedAtMs(2), 16'080);
  const auto switched = events("nopay_service_switched");
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0]["kind"], "paid");
  EXPECT_EQ(switched[0]["ok"], true);
  EXPECT_FALSE(switched[0].contains("err_code"));
  // The third try starts at 16,080 ms and lasts 40 ms, so the switch takes at least 16,120 ms; the
  // upper bound leaves room for the clock's steps but not for another wait.
  EXPECT_GT(switched[0]["ms"].get<int64_t>(), 16'000);
  EXPECT_LT(switched[0]["ms"].get<int64_t>(), 16'500);
  // The trial's tunnel went first; the engine heard of the purchase once the tries ended.
  const auto& calls = engine->calls;
  const auto handOver = std::find(calls.begin(), calls.end(), "handOverTunnel");
  const auto paid = std::find(calls.begin(), calls.end(), "paid");
  ASSERT_NE(handOver, calls.end());
  ASSERT_NE(paid, calls.end());
  EXPECT_LT(handOver, paid);
  EXPECT_EQ(count("forgetTestCart"), 1u);

  EXPECT_EQ(tester.textOf(Key("nopay-yours-text")), tr("nopay.a4.yours_text"));
  const auto shown = events("nopay_screen_shown");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back()["screen"], "A8");
  EXPECT_EQ(shown.back()["state"], "switched");
  // The keep is still waiting on this page, so it can finish and release busy only after the
  // button is tapped.
  tester.tap(Key("nopay-yours-go"));
  finish(keeping);
  EXPECT_FALSE(yoursShown());
  EXPECT_FALSE(flow->busy());
  EXPECT_TRUE(flow->switched);
}

TEST_F(NopayAfterPaymentTest, EveryConnectFailingGivesNineteenTriesAndTheReadyPage) {
  s.own = 1;
  // With tries that take no time the starts lie exactly 8 s apart: 18 waits put the nineteenth at
  // 144 s, and a twentieth would fall at 152 s, past the limit. The empty connects list makes
  // every one of them fail.
  s.connectTakes = Duration(0);
  auto after = flow->_afterCheckout(ctx(), berlinPlan(), scope(), 0, /*direct=*/false);
  ASSERT_TRUE(runUntil([&] { return yoursShown(); }));
  ASSERT_EQ(s.tries.size(), 19u);
  EXPECT_EQ(triedAtMs(1), 8'000);
  EXPECT_EQ(triedAtMs(18), 144'000) << "no try starts at or after 150 s";
  const auto switched = events("nopay_service_switched");
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0]["ok"], false);
  EXPECT_EQ(switched[0]["err_code"], "connect_failed");
  EXPECT_EQ(count("paid"), 1u) << "a failed connect still ends the trial as paid";
  EXPECT_EQ(tester.textOf(Key("nopay-yours-text")), tr("nopay.a4.yours_text_ready"));
  EXPECT_EQ(events("nopay_screen_shown").back()["state"], "ready");
  // Closes the page without its button; the step after the checkout must end this way too.
  ASSERT_TRUE(completeRoute(tester, kNopayYoursPageRoute));
  finish(after);
}

TEST_F(NopayAfterPaymentTest, TheCheckoutResultFollowsTheEntryAndWhatTheBridgeSaw) {
  struct Case {
    const char* name;
    bool bought;
    bool keepEntry;
    bool cartOneTime;
    bool bridgeTrial;
    bool bridgeOneTime;
    std::string result;
  };
  // Read as an order of precedence: without a purchase the result is "returned" whatever the
  // bridge saw; with one, a card trial wins over one-time. One-time counts for a test cart,
  // whether from the cart entry or the bridge, but a keep entry still reports "paid".
  const std::vector<Case> cases = {
      {"nothing bought", false, true, false, false, false, "returned"},
      {"nothing bought, card trial seen", false, true, false, true, false, "returned"},
      {"keep entry", true, true, false, false, false, "paid"},
      {"keep entry, one-time seen", true, true, false, false, true, "paid"},
      {"keep entry, card trial", true, true, false, true, false, "card_trial"},
      {"subscription test cart", true, false, false, false, false, "paid"},
      {"one-time test cart", true, false, true, false, false, "one_time"},
      {"test cart, one-time seen", true, false, false, false, true, "one_time"},
      {"one-time test cart, card trial", true, false, true, true, false, "card_trial"},
  };
  for (const auto& c : cases) {
    // The helpers count over the whole record, so what the previous case logged has to go before
    // this one runs.
    engine->recorded.events.clear();
    engine->calls.clear();
    // A flow switches once, so a case that reused the previous flow would find switched already
    // set.
    auto f = makeFlow();
    f->checkoutOpened = true;
    f->entry = NopayCartEntry{.keep = c.keepEntry, .oneTime = c.cartOneTime};
    NopayCheckoutBridge::trialChosen() = c.bridgeTrial;
    NopayCheckoutBridge::oneTimeChosen() = c.bridgeOneTime;
    s.own = c.bought ? 2 : 1;
    s.connects = {true};
    s.tries.clear();
    // No plan is passed, so a bought case ends without a yours page and the task can finish with
    // nobody there to close it.
    auto after = f->_afterCheckout(ctx(), std::nullopt, scope(), 1, false);
    finish(after);
    EXPECT_EQ(results(), std::vector<std::string>{c.result}) << c.name;
    EXPECT_EQ(f->switched, c.bought) << c.name;
    EXPECT_EQ(count("handOverTunnel"), c.bought ? 1u : 0u) << c.name;
    EXPECT_TRUE(f->checkoutOpened) << c.name;
    EXPECT_FALSE(f->busy()) << c.name;
  }
}

TEST_F(NopayAfterPaymentTest, AGuestReturnsWithoutAReloadAndABoughtPlanOnAGonePageDoesNotSwitch) {
  MyAPI::_setAccessToken(std::nullopt);
  // Three services against none before would read as a purchase for a signed-in account; for a
  // guest the count must not matter.
  s.own = 3;
  auto guest = flow->_afterCheckout(ctx(), berlinPlan(), scope(), 0, false);
  finish(guest);
  EXPECT_EQ(results(), std::vector<std::string>{"returned"});
  EXPECT_TRUE(s.hostCalls.empty());

  MyAPI::_setAccessToken(std::string(kToken));
  pageGone = true;
  // The scope is captured again after the token returns, so the account matches and the missing
  // page is the sole reason not to switch. The purchase is still reported as "paid".
  auto gone = flow->_afterCheckout(ctx(), berlinPlan(), scope(), 0, false);
  finish(gone);
  EXPECT_EQ(results(), (std::vector<std::string>{"returned", "paid"}));
  EXPECT_FALSE(flow->switched);
  EXPECT_TRUE(s.tries.empty());
}

TEST_F(NopayAfterPaymentTest, TheHomePageClosingDuringTheTriesStopsThemAndShowsNoPage) {
  s.own = 1;
  // The third try runs while the page goes away: no wait follows it.
  s.onTry = [this](size_t n) {
    if (n == 3) pageGone = true;
  };
  auto after = flow->_afterCheckout(ctx(), berlinPlan(), scope(), 0, false);
  finish(after);
  EXPECT_EQ(s.tries.size(), 3u);
  const auto switched = events("nopay_service_switched");
  ASSERT_EQ(switched.size(), 1u);
  EXPECT_EQ(switched[0]["ok"], false);
  EXPECT_EQ(switched[0]["err_code"], "connect_failed");
  EXPECT_FALSE(yoursShown());
  EXPECT_FALSE(flow->busy());

  // The home page noticed the purchase as well: only the cart is forgotten again.
  pageGone = false;
  // The first switch has already forgotten the cart, so the second is measured as one more call,
  // while the other counts must stay where they were.
  const size_t forgotten = count("forgetTestCart");
  auto again = flow->switchToPaid(ctx(), berlinPlan(), false);
  finish(again);
  EXPECT_EQ(count("forgetTestCart"), forgotten + 1);
  EXPECT_EQ(count("handOverTunnel"), 1u);
  EXPECT_EQ(s.tries.size(), 3u);
  EXPECT_EQ(events("nopay_service_switched").size(), 1u);
}

TEST_F(NopayAfterPaymentTest, AHomeDetectedPurchaseOfAGoneCheckoutAccountOnlyTellsTheEngine) {
  // Sets by hand what an opened checkout leaves in the flow, under the buyer's account; the token
  // then changes to another one.
  flow->checkoutScope = scope();
  flow->checkoutOpened = true;
  flow->pendingSplit = NopayPendingSplit{berlinPlan(), true, *flow->checkoutScope, nullptr, true};
  MyAPI::_setAccessToken(std::string("token-of-another"));
  // No scope is passed, so the account has to be checked against the flow's stored checkoutScope.
  auto noticed = flow->switchToPaid(ctx(), std::nullopt, false);
  finish(noticed);
  const auto errors = events("nopay_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["where"], "checkout");
  EXPECT_EQ(errors[0]["err_code"], "account_changed");
  EXPECT_EQ(errors[0]["error_detail"], "switch_to_paid");
  EXPECT_EQ(count("ownVpnFound"), 1u);
  EXPECT_EQ(s.hostCalls, std::vector<std::string>{"reloadServices"});
  EXPECT_EQ(count("handOverTunnel"), 0u);
  EXPECT_EQ(count("forgetTestCart"), 0u);
  // What the old account's checkout left is dropped, and switched stays false, so this flow has
  // not used up its one switch.
  EXPECT_FALSE(flow->checkoutScope);
  EXPECT_FALSE(flow->checkoutOpened);
  EXPECT_FALSE(flow->pendingSplit);
  EXPECT_FALSE(flow->switched);
}

TEST_F(NopayAfterPaymentTest, BusyReturnsToItsEarlierValueAndAnAccountChangeEndsTheSwitchSilently) {
  // Held by a running checkout: the switch leaves it held.
  flow->busyNotifier.setValue(true);
  s.connects = {true};
  auto held = flow->switchToPaid(ctx(), std::nullopt, false, scope());
  finish(held);
  EXPECT_TRUE(flow->busy());
  EXPECT_EQ(events("nopay_service_switched").size(), 1u);

  // A throwing connect counts as a failed try; the account changes during the tries.
  auto other = makeFlow();
  s.connectThrows = true;
  s.tries.clear();
  std::vector<bool> busyAtTry;
  // Runs at the start of a try, before its sleep and its throw. The second try therefore begins
  // under the buyer's account and ends under another, and no third may follow.
  s.onTry = [&busyAtTry, &other](size_t n) {
    busyAtTry.push_back(other->busy());
    if (n == 2) MyAPI::_setAccessToken(std::string("token-of-another"));
  };
  ASSERT_FALSE(other->busy());
  auto changed = other->switchToPaid(ctx(), berlinPlan(), false, scope());
  finish(changed);
  EXPECT_EQ(s.tries.size(), 2u);
  EXPECT_EQ(busyAtTry, (std::vector<bool>{true, true})) << "the switch holds busy while it tries";
  EXPECT_FALSE(other->busy());
  EXPECT_TRUE(other->switched);
  EXPECT_EQ(events("nopay_service_switched").size(), 1u) << "nothing logged after the change";
  // This one call belongs to the first switch; the second, cut short by the account change, adds
  // none.
  EXPECT_EQ(count("paid"), 1u);
  EXPECT_FALSE(yoursShown());
}

TEST_F(NopayAfterPaymentTest, NoTryStartsAtOrAfterTheLimitWhateverATryLasts) {
  // Tries of 7 s: 0, 15, 30 ... 135 s; the one at 150 s is never made.
  s.connectTakes = Duration(7'000);
  // Calls the retry loop without a flow. Its condition stays true, so with every try failing the
  // time limit alone can end it.
  auto connecting = nopayConnectFreshVpn([] { return true; }, scriptedConnect);
  finish(connecting);
  EXPECT_FALSE(connecting.get());
  ASSERT_EQ(s.tries.size(), 10u);
  EXPECT_EQ(triedAtMs(9), 135'000);
}

}  // namespace
}  // namespace quelvo::testing::after_payment

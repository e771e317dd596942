// The keep flow on the fake trial engine with a scripted sign-in sheet, accounts page and
// purchase page, and the catalogue from the fake backend: joining and refusing keeps, the
// other-account sign-in, the test cart's entry, the sign-in step and the purchase-page loop.
#include "features/nopay/checkout/nopay_keep_flow.h"

#include <nlohmann/json.hpp>

#include "fakes/fake_backend.h"
#include "features/nopay/checkout/nopay_checkout.h"
#include "features/nopay/events/nopay_test_cart.h"
#include "features/nopay/screens/nopay_signin_sheet.h"
#include "nopay_screens/nopay_screens_fixture.h"
#include "pages/purchase/subscription_page.h"
#include "services/my_api/api_backoff.h"
#include "services/my_api/my_api.h"
#include "services/my_api/package_list_api.h"

namespace quelvo::testing {
namespace {

using Action = NopayCheckoutAction;

// What the scripted sheets and pages answer and what they saw.
struct KeepScript {
  // Empty unless a test sets it, so by default the sheet answers with no choice at all.
  std::optional<NopaySigninChoice> signinChoice;
  std::vector<std::string> signinReasons;
  // When true, the scripted auth page stores kToken as the access token before it finishes. When
  // false the token stays as it was, which plays a login page closed without an account.
  bool signInOnPage = false;
  std::vector<NopayAuthMethod> authPages;
  bool otherAccountSignIn = false;
  int otherAccountShown = 0;
  std::vector<SubscriptionPageInputs> pages;
  std::vector<Action> actions;  // one per opening; none after the list
  // Copied into the checkout context only when set; otherwise the context keeps whatever the flow
  // put there.
  std::optional<std::vector<Pricing>> exitPricing;
  bool signOutOnPage = false;
  bool bridgeEventsOnPage = false;
  std::vector<std::pair<std::string, nlohmann::ordered_json>> appEvents;
  std::vector<std::string> hostCalls;
  int ownVpns = 0;
};
// The scripted functions below hold no state, so they reach the running test's answers through
// this pointer. SetUp points it at the fixture's own KeepScript and TearDown clears it again, so a
// scripted call outside that span would dereference null.
KeepScript* script = nullptr;

constexpr const char* kToken = "token-of-the-buyer";

Task<std::optional<NopaySigninChoice>> scriptedSignin(BuildContext&, NopayEngine&,
                                                      std::shared_ptr<const NopaySigninCopy>,
                                                      NpRegisterReason reason) {
  // Stores the wire form of the reason, in call order, so a test can compare a whole sequence such
  // as "bonus" and then "keep".
  script->signinReasons.emplace_back(nopayWire(reason));
  return readyTask(script->signinChoice);
}
Task<void> scriptedAuthPage(BuildContext&, NopayAuthMethod method) {
  script->authPages.push_back(method);
  if (script->signInOnPage) MyAPI::_setAccessToken(std::string(kToken));
  return readyTask();
}
Task<bool> scriptedOtherAccount(BuildContext&, NopayEngine&, std::optional<std::string>,
                                std::optional<std::string>) {
  ++script->otherAccountShown;
  return readyTask(script->otherAccountSignIn);
}
Task<bool> scriptedPurchasePage(BuildContext*, SubscriptionPageInputs inputs) {
  // Read before the push, so it is the index of this opening. With one scripted action, the first
  // opening has n = 0 and gets it, while the second has n = 1 and leaves the context's action as
  // the flow made it, which lets the page loop end.
  const size_t n = script->pages.size();
  script->pages.push_back(inputs);
  // The page returns false whatever was scripted; its answers travel back to the flow through this
  // checkout context. It is dereferenced unchecked, so each opening must carry one.
  auto& context = *inputs.nopayCheckout;
  if (n < script->actions.size()) context.action = script->actions[n];
  if (script->exitPricing) context.exitPricing = script->exitPricing;
  // These events are sent while the page still counts as open, because the bridge listens only for
  // that time.
  if (script->bridgeEventsOnPage) {
    NopayCheckoutBridge::observe(
        "checkout_attempt_started",
        {{"method", "card"}, {"trial", context.trial}, {"subscribe", context.subscribe()}});
    NopayCheckoutBridge::observe("checkout_attempt_order_created", {{"invoice_id", "17"}});
  }
  // Comes last, after the answers are written, so the flow returns from the page to find both an
  // answer and a changed account.
  if (script->signOutOnPage) MyAPI::_setAccessToken(std::nullopt);
  return readyTask(false);
}

// Builds a package with a single one-month price. The city serves both as the English name and as
// the raw city id, and the pricing id is derived from the package id: "101" gives "p101".
VpnPackage package(const std::string& id, const std::string& city, const std::string& price) {
  VpnPackage p;
  p.id = id;
  p.names = {{"en", city}};
  p.rawCityId = city;
  Pricing pricing;
  pricing.id = "1";
  pricing.price = price;
  pricing.currency = "USD";
  pricing.term = "1";
  pricing.period = "month";
  pricing.pricingId = "p" + id;
  p.pricing = {pricing};
  p.ready = 1;
  return p;
}

// Two countries with one package each: 101 in Berlin and 301 in Amsterdam. Only Germany names a
// default package. The ids, group ids and city names are repeated in pairCarryover() and in the
// tests' expectations, so they have to change together.
nlohmann::json catalogueJson() {
  VpnCountry de;
  de.id = "g-de";
  de.flag = "de";
  de.defaultPackageId = "101";
  de.packages = {package("101", "Berlin", "5.00")};
  VpnCountry nl;
  nl.id = "g-nl";
  nl.flag = "nl";
  nl.packages = {package("301", "Amsterdam", "4.00")};
  nlohmann::json list = nlohmann::json::array();
  // Going through text turns the result of toJson() into plain nlohmann::json values, the element
  // type of this list.
  list.push_back(nlohmann::json::parse(de.toJson().dump()));
  list.push_back(nlohmann::json::parse(nl.toJson().dump()));
  return list;
}

// A tested pair: Amsterdam as the entry in front of Berlin.
Carryover pairCarryover() {
  // The locations have to match catalogueJson() by group, city and package id, as the keep tests
  // expect the page to open with a package from that catalogue.
  Carryover c;
  c.mode = "pair";
  c.quantity = 2;
  CarryoverLocation entry;
  entry.role = "entry";
  entry.groupId = "g-nl";
  entry.cityId = "Amsterdam";
  entry.packageId = 301;
  entry.country = "nl";
  // The role is left at its default here; only the entry location names one.
  CarryoverLocation exit;
  exit.groupId = "g-de";
  exit.cityId = "Berlin";
  exit.packageId = 101;
  exit.country = "de";
  exit.countryName = "Germany";
  exit.cityName = "Berlin";
  c.locations = {entry, exit};
  // Repeats the exit's group, city and package, so the pair can also be bought as Berlin alone,
  // which is package 101.
  c.exitOnly = CarryoverExitOnly{"g-de", "Berlin", 101};
  return c;
}

// The same place as the exit in pairCarryover(). Tests put it in the view, the cart or both so
// that the shown exit and the tested one agree.
NopayPlace berlin() { return NopayPlace{"de", "Germany", "Berlin"}; }

// Runs a real NopayKeepFlow on the base fixture's fake engine, with the sheets and pages around it
// replaced by the scripted functions and its HTTP calls sent to a local fake backend. Tests set
// answers in s, the engine or the view, start a flow call, pump it with finish() and then read the
// recorded events and pages.
class NopayKeepFlowTest : public NopayScreensTest {
 protected:
  void SetUp() override {
    NopayScreensTest::SetUp();
    script = &s;
    MyAPI::resetForTest();
    PackageListApi::resetForTest();
    // A constant keeps whatever the backoff derives from this value the same in every run.
    ApiBackoff::resetInstanceForTest([] { return 0.5; });
    backend = fakes::FakeBackend::started();
    MyAPI::hooks().endpoint.currentBase = [this] { return backend->apiBase(); };
    backend->on("GET", "/packages/full-list", fakes::FakeResponse::success(catalogueJson()));
    // Paths without an answer of their own succeed, so a test scripts only the requests whose
    // outcome matters to it, such as a failing split-tunneling intent.
    backend->setFallback([](const fakes::FakeRequest&) { return fakes::FakeResponse::success(); });
    // Must come before the replacements below, so that installing the screens cannot put anything
    // over the scripted functions.
    installNopayKeepScreens();
    auto& seams = nopayKeepSeams();
    seams.signin.replace(scriptedSignin);
    seams.authPage.replace(scriptedAuthPage);
    seams.otherAccount.replace(scriptedOtherAccount);
    seams.appEvent.replace([](const std::string& name, nlohmann::ordered_json props) {
      script->appEvents.emplace_back(name, std::move(props));
    });
    subscriptionPageSeams().open.replace(scriptedPurchasePage);
    // The host only records that it was asked: addServer and reloadServices append their names to
    // hostCalls and finish at once, and the count of own services is read from the script at each
    // call. connectOwn is left empty.
    flow = std::make_unique<NopayKeepFlow>(
        *engine, NopayKeepHost{.addServer =
                                   [] {
                                     script->hostCalls.push_back("addServer");
                                     return readyTask();
                                   },
                               .reloadServices =
                                   [] {
                                     script->hostCalls.push_back("reloadServices");
                                     return readyTask();
                                   },
                               .ownVpnCount = [] { return script->ownVpns; },
                               .connectOwn = {}});
  }
  void TearDown() override {
    // The flow goes first, while the seams, the backend and the script it works with are still in
    // place.
    flow.reset();
    auto& seams = nopayKeepSeams();
    seams.signin.replace(nullptr);
    seams.authPage.replace(nullptr);
    seams.otherAccount.replace(nullptr);
    seams.appEvent.replace(nullptr);
    subscriptionPageSeams().open.replace(nullptr);
    // The sink is shared by the whole process, so one left behind by a failed test would carry
    // over into the next.
    NopayCheckoutBridge::sink().reset();
    backend.reset();
    PackageListApi::resetForTest();
    MyAPI::resetForTest();
    ApiBackoff::resetInstanceForTest();
    // Cleared only after the flow is gone and the seams are replaced, since the scripted functions
    // dereference it.
    script = nullptr;
    NopayScreensTest::TearDown();
  }

  NopayFlowContext ctx() {
    // The page is looked up each time the flow asks for it, not fixed when the context is made.
    return NopayFlowContext([this] { return page; });
  }
  // Edits a copy of the current view and sets it back whole, so fields the edit doesn't touch keep
  // their values.
  void view(const std::function<void(NopayHomeView&)>& edit) {
    NopayHomeView v = engine->view();
    edit(v);
    engine->setView(v);
  }
  template <class T>
  void finish(const Task<T>& task) {
    // Pumps the main loop and settles the screens until the task is done. A failed ASSERT leaves
    // only this helper, not the test that called it, so the checks after a timeout still run.
    ASSERT_TRUE(runMainLoopUntil([&] {
      settle();
      return task.done();
    })) << "the keep flow did not finish";
    // A finished task may hold an exception; get() rethrows it so that the test fails instead of
    // passing over it.
    if (task.failed()) task.get();
  }
  std::vector<nlohmann::ordered_json> appEvents(const std::string& name) const {
    std::vector<nlohmann::ordered_json> out;
    for (const auto& [n, props] : s.appEvents)
      if (n == name) out.push_back(props);
    return out;
  }
  // Joins each keep's result and reason in the order logged, so "refused" with "busy" reads
  // "refused/busy". Both must be strings, or get() throws.
  std::vector<std::string> keepResults() const {
    std::vector<std::string> out;
    for (const auto& e : events("nopay_keep_result"))
      out.push_back(e["result"].get<std::string>() + "/" + e["reason"].get<std::string>());
    return out;
  }

  KeepScript s;
  std::unique_ptr<fakes::FakeBackend> backend;
  std::unique_ptr<NopayKeepFlow> flow;
};

TEST_F(NopayKeepFlowTest, ASecondKeepJoinsTheRunningOneAndMergesItsTrialWish) {
  engine->carry = pairCarryover();
  view([](NopayHomeView& v) { v.exitPlace = berlin(); });
  auto first = flow->keep(ctx());
  // Started before the loop is pumped, so it finds the first keep still running. It asks for a
  // trial while the first did not, and since one checkout serves both, the wish has to show up in
  // flow->trial at the end.
  auto second = flow->keep(ctx(), /*preferTrial=*/true);
  EXPECT_TRUE(flow->busy());
  finish(first);
  finish(second);
  EXPECT_FALSE(flow->busy());
  EXPECT_FALSE(flow->running);
  EXPECT_EQ(events("nopay_tap").size(), 1u) << "the joining keep logs nothing";
  EXPECT_EQ(keepResults(), std::vector<std::string>{"checkout/ok"});
  EXPECT_TRUE(flow->trial);
}

TEST_F(NopayKeepFlowTest, AKeepDuringATestCartCheckoutIsRefusedAsBusyWithTheSnackbar) {
  engine->cart = NopayTestCart{.trialId = 1, .exit = berlin(), .carryover = pairCarryover()};
  // The view shows the tested exit, so the cart's checkout is under way at once.
  view([](NopayHomeView& v) { v.exitPlace = berlin(); });
  auto cart = flow->openTestCart(ctx(), {.source = "notice"});
  ASSERT_TRUE(flow->busy());
  // Called before the cart's checkout has been pumped to its end, so the trial wish is already
  // noted when the page opens. That is why purchase_entry_opened says trial although the cart's
  // own request set none.
  auto keeping = flow->keep(ctx(), /*preferTrial=*/true);
  finish(keeping);
  EXPECT_EQ(keepResults(), std::vector<std::string>{"refused/busy"});
  EXPECT_EQ(events("nopay_snackbar_shown").size(), 1u);
  finish(cart);
  // True tells the caller that the flow handled the cart itself; false leaves the opening to the
  // caller.
  EXPECT_TRUE(cart.get());
  // The refused keep's trial wish still reaches the page, and its event says so.
  const auto opened = appEvents("purchase_entry_opened");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["trial"], true);
  EXPECT_FALSE(flow->busy());
  EXPECT_TRUE(flow->entry.keep) << "the keep entry is back once the cart's checkout ended";
}

TEST_F(NopayKeepFlowTest, BusyIsClearAfterACheckoutThatThrew) {
  // The engine's cart read fails inside the checkout.
  struct ThrowingEngine : FakeNopayEngine {
    Task<std::optional<NopayTestCart>> testCart() override {
      throw std::runtime_error("cart unreadable");
    }
  };
  // Declared before the flow that uses it, so it is destroyed after it. The fixture's own engine
  // and flow take no part here, and the events are read from this engine.
  ThrowingEngine broken;
  NopayKeepFlow f(broken, NopayKeepHost{});
  auto keeping = f.keep(ctx());
  finish(keeping);
  EXPECT_FALSE(f.busy());
  // The snackbar must be the last event, after the keep result has been logged.
  ASSERT_EQ(broken.recorded.events.back().name, "nopay_snackbar_shown");
  bool logged = false;
  for (const auto& e : broken.recorded.events)
    if (e.name == "nopay_keep_result")
      logged = e.props["reason"] == "error" && e.props["error_detail"] == "runtime_error";
  EXPECT_TRUE(logged);
}

TEST_F(NopayKeepFlowTest, TheOtherAccountSheetDismissedOrLoginClosedUnsignedEndsTheKeep) {
  MyAPI::_setAccessToken(std::string("token-of-another"));
  // Holds for both halves of the test. In the first one the scripted sheet answers false, which
  // ends the keep before any login page opens.
  engine->keepResult = NopayKeepResult::otherAccount;
  auto dismissed = flow->keep(ctx());
  finish(dismissed);
  EXPECT_EQ(keepResults(), std::vector<std::string>{"refused/other_account_dismissed"});
  EXPECT_TRUE(s.pages.empty());

  // Signed in by the engine's word only, and the login page closes without an account.
  s.otherAccountSignIn = true;
  MyAPI::_setAccessToken(std::nullopt);
  // No access token but a view that says signed in: the keep still asks the engine, gets
  // otherAccount and goes on to the login page. As signInOnPage is false, that page closes with no
  // token stored.
  view([](NopayHomeView& v) { v.signedIn = true; });
  auto notSigned = flow->keep(ctx());
  finish(notSigned);
  ASSERT_EQ(s.authPages, std::vector<NopayAuthMethod>{NopayAuthMethod::emailLogin});
  // Exactly one in total, so the dismissed sheet in the first half logged no sign-in result.
  ASSERT_EQ(events("nopay_auth_result").size(), 1u);
  const auto last = events("nopay_auth_result").back();
  EXPECT_EQ(last["ok"], false);
  EXPECT_EQ(last["method"], "email_login");
  EXPECT_EQ(last["err_code"], "not_completed");
  EXPECT_EQ(keepResults().back(), "refused/signin_not_completed");
  EXPECT_TRUE(s.pages.empty());
}

TEST_F(NopayKeepFlowTest, ATestCartThatIsFreeEntryOrUntestedIsLeftToTheCaller) {
  struct Case {
    NopayTestCartRequest request;
    std::string reason;
    bool trial;
    bool oneTime;
    std::string tab;
  };
  // Each row pairs a request with the event it must send. The first row shows that a saved free
  // service makes any source a free entry and that trialOffer alone counts as a trial. The last
  // two show that an untested request drops the trial wish when one_time is asked for, and that
  // one_time survives on the personal tab but not on the shared one.
  const std::vector<Case> cases = {
      {{.hasSavedFreeService = true, .source = "notice", .trialOffer = true},
       "free_entry",
       true,
       false,
       "personal"},
      {{.source = "free_home_strip"}, "free_entry", false, false, "personal"},
      {{.source = "free_home_card", .trial = true}, "free_entry", true, false, "personal"},
      {{.oneTime = true, .shared = true, .source = "link", .trial = true},
       "no_test",
       false,
       false,
       "shared"},
      {{.oneTime = true, .source = "link", .trial = true}, "no_test", false, true, "personal"},
  };
  // Something was tested, but a free entry never opens the trial's checkout.
  engine->cart = NopayTestCart{.trialId = 1, .exit = berlin()};
  for (const auto& c : cases) {
    const bool untested = c.reason == "no_test";
    // The cart is dropped at the first untested row and never put back, so the free-entry rows
    // have to come before the "no_test" ones.
    if (untested) engine->cart.reset();
    s.appEvents.clear();
    auto opening = flow->openTestCart(ctx(), c.request);
    finish(opening);
    EXPECT_FALSE(opening.get()) << c.request.source;
    EXPECT_FALSE(flow->busy());
    const auto sent = appEvents("purchase_entry_opened");
    ASSERT_EQ(sent.size(), 1u) << c.request.source;
    EXPECT_EQ(sent[0]["route"], "order_list");
    EXPECT_EQ(sent[0]["reason"], c.reason) << c.request.source;
    EXPECT_EQ(sent[0]["trial"], c.trial) << c.request.source;
    EXPECT_EQ(sent[0]["one_time"], c.oneTime) << c.request.source;
    EXPECT_EQ(sent[0]["tab"], c.tab) << c.request.source;
  }
  EXPECT_TRUE(s.pages.empty());
}

TEST_F(NopayKeepFlowTest, AnAbandonedKeepSignInLeavesKeepPendingABonusOneNothing) {
  s.signinChoice = NopaySigninChoice::google;
  auto bonus = flow->signInForBonus(ctx());
  finish(bonus);
  // The page closed without an account, yet only a keep leaves a reason behind; a bonus sign-in
  // that fails is simply over.
  EXPECT_FALSE(flow->pendingReason);
  EXPECT_FALSE(flow->busy());
  ASSERT_EQ(s.authPages, std::vector<NopayAuthMethod>{NopayAuthMethod::google});

  // A guest with nothing buildable is asked to sign in first, and leaves.
  s.signinChoice = NopaySigninChoice::email;
  auto keeping = flow->keep(ctx());
  finish(keeping);
  EXPECT_EQ(s.signinReasons, (std::vector<std::string>{"bonus", "keep"}));
  EXPECT_EQ(s.authPages.back(), NopayAuthMethod::emailSignup);
  EXPECT_EQ(events("nopay_auth_result").back()["method"], "email_signup");
  EXPECT_EQ(flow->pendingReason, NpRegisterReason::keep);
  // Taking the reason hands it over once: this call returns keep and the next line finds the field
  // empty.
  EXPECT_EQ(flow->takePendingKeepReason(), NpRegisterReason::keep);
  EXPECT_FALSE(flow->pendingReason);
  EXPECT_EQ(keepResults().back(), "refused/signin_not_completed");
}

TEST_F(NopayKeepFlowTest, APairKeptOnTheSharedTabOpensWithTheExitAlone) {
  engine->cart = NopayTestCart{.trialId = 1, .exit = berlin(), .carryover = pairCarryover()};
  // The cart holds a pair, but the shared tab sells only the exit. The page therefore gets
  // Berlin's package 101 and no quantity, and both the screen event and the app event must
  // describe a single location.
  auto opening = flow->openTestCart(ctx(), {.shared = true, .source = "notice"});
  finish(opening);
  ASSERT_EQ(s.pages.size(), 1u);
  EXPECT_FALSE(s.pages[0].quantity);
  EXPECT_EQ(s.pages[0].package.id, "101");
  EXPECT_TRUE(s.pages[0].nopayCheckout->shared);
  EXPECT_EQ(events("nopay_screen_shown").back()["state"], "single");
  const auto sent = appEvents("purchase_entry_opened");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["route"], "test_cart");
  EXPECT_EQ(sent[0]["tab"], "shared");
  EXPECT_EQ(sent[0]["pair"], false);
}

TEST_F(NopayKeepFlowTest, ExitOnlyReopensWithThePagesExitPricesAndASecondSingleScreen) {
  engine->carry = pairCarryover();
  view([](NopayHomeView& v) { v.exitPlace = berlin(); });
  // One action for two openings: the first page answers exitOnly and so the flow opens a second,
  // which has no scripted action and ends the loop.
  s.actions = {Action::exitOnly};
  Pricing real;
  real.id = "9";
  real.price = "3.50";
  real.currency = "EUR";
  real.term = "1";
  // Differs from the catalogue's 5.00 USD for Berlin, so the check on the second page shows that
  // the price came from the first page and not from the catalogue.
  s.exitPricing = std::vector<Pricing>{real};
  auto keeping = flow->keep(ctx());
  finish(keeping);
  ASSERT_EQ(s.pages.size(), 2u);
  EXPECT_EQ(s.pages[0].quantity, 2);
  EXPECT_FALSE(s.pages[1].quantity);
  ASSERT_EQ(s.pages[1].package.pricing.size(), 1u);
  EXPECT_EQ(s.pages[1].package.pricing[0].price, "3.50");
  std::vector<std::string> states;
  for (const auto& e : events("nopay_screen_shown"))
    if (e["screen"] == "A7") states.push_back(e["state"]);
  EXPECT_EQ(states, (std::vector<std::string>{"pair", "single"}));
  EXPECT_EQ(events("nopay_checkout_step").size(), 2u) << "one return per opening";
  EXPECT_TRUE(flow->checkoutOpened);
}

TEST_F(NopayKeepFlowTest, AGuestWithoutAPlanSignsInFirstAndThePlanIsBuiltAgain) {
  s.signinChoice = NopaySigninChoice::login;
  s.signInOnPage = true;
  // Nothing tested is known until the account's cart comes after sign-in.
  struct LateCart : FakeNopayEngine {
    Task<std::optional<NopayTestCart>> testCart() override {
      // The answer depends on the token at the time of the call: empty before the scripted page
      // signs in, Berlin after it. Only a flow that reads the cart again after sign-in can build a
      // plan. The optional is spelled out so that readyTask yields the task type this override
      // returns.
      if (!MyAPI::auth()) return readyTask(std::optional<NopayTestCart>{});
      return readyTask(std::optional<NopayTestCart>(NopayTestCart{.trialId = 1, .exit = berlin()}));
    }
  };
  LateCart late;
  NopayKeepFlow f(late, NopayKeepHost{});
  auto keeping = f.keep(ctx());
  finish(keeping);
  ASSERT_EQ(s.pages.size(), 1u);
  EXPECT_EQ(s.pages[0].package.id, "101");
  // One event for the whole keep: the first attempt, which had no plan, must not announce a
  // purchase entry.
  ASSERT_EQ(s.appEvents.size(), 1u);
  EXPECT_EQ(s.appEvents[0].second["signed_in_first"], true);
  EXPECT_EQ(s.appEvents[0].second["route"], "test_cart");
}

// Appends whole pieces, so the count is in characters even when each one takes several bytes in
// UTF-8.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Each price is 40 characters long and must be logged as 32. The rouble sign takes three bytes in
// UTF-8, so its 32 characters are 96 bytes and a cut at 32 bytes would split one. In the mixed
// case "1 990 " uses 6 characters, which leaves room for 26 of the 34 letters.
TEST_F(NopayKeepFlowTest, ALongPriceIsLoggedAsItsFirst32Characters) {
  // Characters, not bytes: a price in roubles is cut between letters, never inside one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(40, '7'), std::string(32, '7')},
      {repeated("\u20bd", 40), repeated("\u20bd", 32)},
      {"1 990 " + repeated("\u0440", 34), "1 990 " + repeated("\u0440", 26)},
  };
  size_t opened = 0;
  for (const auto& [price, logged] : cases) {
    SCOPED_TRACE(price);
    engine->carry = pairCarryover();
    view([price = price](NopayHomeView& v) {
      v.exitPlace = berlin();
      NopayPriceStrings prices;
      // With the store route and a pair as the plan, the price shown is the storePair string set
      // on the next line.
      prices.inputs.hint.route = NopayPriceRoute::store;
      prices.inputs.storePair = price;
      v.prices = prices;
    });
    auto keeping = flow->keep(ctx());
    finish(keeping);
    const auto shown = events("nopay_checkout_shown");
    // Events pile up over the loop, so the count grows by one with each case and back() is the one
    // just logged.
    ASSERT_EQ(shown.size(), ++opened);
    EXPECT_EQ(shown.back()["price_shown"], logged);
    EXPECT_EQ(shown.back()["route"], "store");
    EXPECT_EQ(shown.back()["mode"], "pair");
    EXPECT_EQ(shown.back()["slots"], 2);
  }
}

TEST_F(NopayKeepFlowTest, ASignOutOnThePageEndsTheCheckoutAsSuperseded) {
  MyAPI::_setAccessToken(std::string(kToken));
  Carryover carry = pairCarryover();
  // The direct part gives this keep a split-tunneling intent to send, on top of the pair itself.
  carry.direct = CarryoverDirect{"RU", true};
  engine->carry = carry;
  view([](NopayHomeView& v) { v.exitPlace = berlin(); });
  // The intent is refused, so it would stay pending for the old account.
  backend->on("POST", "/split-tunneling/intent", fakes::FakeResponse::json(500, {}));
  s.signOutOnPage = true;
  auto keeping = flow->keep(ctx());
  finish(keeping);
  EXPECT_EQ(keepResults().back(), "refused/account_changed");
  EXPECT_TRUE(events("nopay_checkout_step").empty()) << "no return step after an account change";
  // The intent is sent apart from the keep and may arrive after it has finished, so the test waits
  // until the backend has seen it. Checking pendingSplit sooner could pass before there was
  // anything to leave pending.
  ASSERT_TRUE(runMainLoopUntil([&] {
    settle();
    return !backend->requests("/split-tunneling/intent").empty();
  }));
  // Gives the refused answer a chance to be handled before the pending intent is checked.
  settle();
  EXPECT_FALSE(flow->pendingSplit);
  EXPECT_FALSE(flow->busy());
}

TEST_F(NopayKeepFlowTest, TheBridgeLogsTheAttemptAndIsGoneAfterThePageCloses) {
  engine->carry = pairCarryover();
  view([](NopayHomeView& v) { v.exitPlace = berlin(); });
  s.bridgeEventsOnPage = true;
  auto keeping = flow->keep(ctx());
  finish(keeping);
  const auto steps = events("nopay_checkout_step");
  // Two steps from the bridge events sent while the page was open, then the return step once it
  // closed.
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0]["step"], "method_selected");
  EXPECT_EQ(steps[0]["method"], "card");
  EXPECT_EQ(steps[1]["step"], "order_created");
  // The page sends the invoice id as the string "17"; the logged step must hold the number 17.
  EXPECT_EQ(steps[1]["invoice_id"], 17);
  EXPECT_EQ(steps[2]["step"], "returned");
  EXPECT_FALSE(NopayCheckoutBridge::sink());
}

TEST_F(NopayKeepFlowTest, ASignedInKeepOpensTheCheckoutWhateverTheExtensionAnswered) {
  struct Case {
    NopayKeepResult answer;
    std::string result;
    bool reloaded;
  };
  const std::vector<Case> cases = {{NopayKeepResult::ok, "checkout/ok", false},
                                   {NopayKeepResult::failed, "checkout/ok", false},
                                   {NopayKeepResult::hasService, "checkout/has_service", true}};
  MyAPI::_setAccessToken(std::string(kToken));
  engine->carry = pairCarryover();
  view([](NopayHomeView& v) { v.exitPlace = berlin(); });
  // The first row relies on the fake engine's default answer; the end of each pass sets the answer
  // for the next one.
  for (const auto& c : cases) {
    s.hostCalls.clear();
    auto keeping = flow->keep(ctx());
    finish(keeping);
    EXPECT_EQ(keepResults().back(), c.result) << toString(c.answer);
    // Once more after the page: the after-payment step counts the own services.
    EXPECT_EQ(s.hostCalls.size(), c.reloaded ? 2u : 1u) << toString(c.answer);
    // After ok comes failed, after failed comes hasService. The last pass sets hasService once
    // more, which nothing reads.
    engine->keepResult =
        c.answer == NopayKeepResult::ok ? NopayKeepResult::failed : NopayKeepResult::hasService;
  }
  // One page per answer, so neither a failed call nor an existing service kept the checkout from
  // opening.
  EXPECT_EQ(s.pages.size(), 3u);
}

}  // namespace
}  // namespace quelvo::testing

// Where a purchase request lands, against the fake backend on a navigator of its own: sign-in
// first, renewal, a matching unpaid order, the free tab or the catalogue of the right tab.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "fakes/free_vpn_routes.h"
#include "localization/translations.h"
#include "pages/home/add_server_flow.h"
#include "pages/home/view/home_view_seams.h"
#include "records/account_calls_fixture.h"
#include "services/checkout_action.h"
#include "services/prefs/prefs.h"
#include "services/promo_links.h"
#include "services/purchase_entry_router.h"
#include "services/startup/startup_seams.h"
#include "testing/widget_tester.h"
#include "utils/page_registry.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo::testing {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

// The page builders registered in SetUp append here, so an entry shows which request reached a
// catalogue page, while top() shows which route it landed on.
std::vector<PurchaseCatalogRequest> gCatalogs;
std::vector<std::string> gRenewed;

// Completes at once after noting the id, so a renewal request finishes without a page for the test
// to pop.
Task<void> purchaseRouterTestRenewal(BuildContext*, Alive, std::string id, AccountRequestScope) {
  gRenewed.push_back(id);
  co_return;
}

// Each inner pair starts with a string, so nlohmann builds an object from the braces, with the
// orders array under "data".
json ordersJson(const json& orders) { return {{"status", "success"}, {"data", orders}}; }

// Fixture that runs the real router against recorded catalogue pages, a recorded renewal and a
// root navigator. Tests start a request, wait for its page, read what was recorded, then pop the
// page so that the request can finish.
class PurchaseRouterTest : public AccountCallsTest {
 protected:
  // The base runs first because the tester below needs its clock. The seams and the page registry
  // are reset before anything is put into them, as a later reset would drop these registrations.
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    PurchaseEntrySeams::resetForTest();
    gCatalogs.clear();
    gRenewed.clear();
    PageRegistry::resetForTest();
    pages().add(kLoginPageRoute, [] { return Widget(SizedBox(0, 0)); });
    // One builder serves all catalogue routes. It captures nothing and writes to the file-level
    // vector, so it holds no pointer to the fixture.
    for (const char* route : kPurchaseCatalogRoutes)
      pages().add<PurchaseCatalogRequest>(route, [](const PurchaseCatalogRequest& request) {
        gCatalogs.push_back(request);
        return Widget(SizedBox(0, 0));
      });
    auto& seams = purchaseEntrySeams();
    seams.openRenewalPage.replace(purchaseRouterTestRenewal);
    // The tester keeps a pointer to the fixture's clock, so it must be gone before the base is
    // torn down.
    tester = std::make_unique<WidgetTester>(&clock);
    tester->pumpWidget(
        Navigator({.key = oskelNavigatorKey(),
                   .routes = {{"/", [](BuildContext&,
                                       const RouteSettings&) { return Widget(SizedBox(0, 0)); }}},
                   .root = true}));
    // A plain pointer to state inside the pumped tree, usable only until TearDown destroys the
    // tester.
    navigator = rootNavigator();
    ASSERT_TRUE(navigator);
  }
  // Takes things down in the reverse order: the widget tree first, while the clock and the
  // registered pages still exist, then the shared state, and the base last.
  void TearDown() override {
    tester.reset();
    PurchaseEntrySeams::resetForTest();
    PageRegistry::resetForTest();
    Prefs::resetForTest();
    AccountCallsTest::TearDown();
  }

  // The returned task has to be kept by the test: done() on it is how a test tells a request that
  // is still waiting on a page from one that has ended.
  Task<void> open(PurchaseEntry entry, std::optional<std::string> promoLink = {}) {
    return openPurchaseEntry(&navigator->context(), navigator->alive(), std::move(entry), "test",
                             std::move(promoLink));
  }
  // Pumps a frame before each check, so navigation and resumed tasks make progress between polls.
  // A condition that needs a frame to come true would not be met by checking it alone.
  bool until(const std::function<bool()>& done) {
    return runMainLoopUntil([&] {
      tester->pump(Duration(50));
      return done();
    });
  }
  std::string top() { return navigator->current()->name(); }
  // Waits for the route to show, then closes it.
  bool shows(const std::string& route) {
    // The page is still on top when this returns, so a test that waits for the request to end has
    // to pop it first.
    return until([&] { return top() == route; });
  }

  std::unique_ptr<WidgetTester> tester;
  NavigatorState* navigator = nullptr;
};

TEST_F(PurchaseRouterTest, SignedOutTheSignInPageComesFirstAndADeclineEndsTheRequest) {
  MyAPI::_setAccessToken(std::nullopt);
  // The promo is given in lower case to show that it is stored in upper case: "abc1" becomes
  // "ABC1".
  auto opening = open({.tab = PurchaseTab::shared, .promo = "abc1", .resumeUnpaid = true});
  ASSERT_TRUE(shows("Login Page"));
  // The promo is stored before the sign-in page shows.
  EXPECT_EQ(Prefs::current()->getString(kPendingOrderPromoKey), "ABC1");
  EXPECT_FALSE(opening.done());
  // Popping with false is the decline. The request then ends with no catalogue and, although
  // resumeUnpaid is set, without asking for unpaid orders.
  navigator->pop(false);
  ASSERT_TRUE(until([&] { return opening.done(); }));
  EXPECT_TRUE(gCatalogs.empty());
  EXPECT_TRUE(backend->requests("/orders/pending").empty());
}

TEST_F(PurchaseRouterTest, AfterSigningInTheRequestGoesOn) {
  MyAPI::_setAccessToken(std::nullopt);
  backend->on("GET", "/orders/pending", FakeResponse::json(200, ordersJson(json::array())));
  auto opening = open({.tab = PurchaseTab::personal, .term = 6, .resumeUnpaid = true});
  ASSERT_TRUE(shows("Login Page"));
  // The token is set before the pop, because the pop is what lets the request go on, and it must
  // then find a signed-in user.
  MyAPI::_setAccessToken(kTokenA);
  navigator->pop(true);
  ASSERT_TRUE(shows("Purchase entry order"));
  ASSERT_EQ(gCatalogs.size(), 1u);
  EXPECT_EQ(gCatalogs[0].termMonths, 6);
  EXPECT_TRUE(gCatalogs[0].proceedAtOnce);
  EXPECT_FALSE(gCatalogs[0].shared);
  // The open completes only once the page it pushed is closed.
  EXPECT_FALSE(opening.done());
  navigator->pop();
  ASSERT_TRUE(until([&] { return opening.done(); }));
}

// Without an invoice, an order must match both tab and term: shared with 12 months skips inv-8,
// though it comes first, and takes inv-7. With an invoice the id decides: inv-8 is found in second
// place, while the unknown inv-9 leads to the catalogue even though other orders exist.
TEST_F(PurchaseRouterTest, AMatchingUnpaidOrderOpensItsFormAndOthersTheCatalogue) {
  const json shared12 = {{"invoice_id", "inv-7"}, {"vpn_tier", "shared"}, {"term_months", 12}};
  const json personal12 = {{"invoice_id", "inv-8"}, {"vpn_tier", "personal"}, {"term_months", 12}};
  const PurchaseEntry entry{.tab = PurchaseTab::shared, .term = 12, .resumeUnpaid = true};
  const struct {
    json orders;
    PurchaseEntry entry;
    std::string route;
    std::optional<std::string> invoice;
  } rows[] = {
      {json::array({personal12, shared12}), entry, "Pending order form", "inv-7"},
      {json::array({personal12}), entry, "Purchase entry shared", std::nullopt},
      {json::array({personal12, shared12}), PurchaseEntry{.invoice = "inv-9", .resumeUnpaid = true},
       "Purchase entry order", std::nullopt},
      {json::array({shared12, personal12}), PurchaseEntry{.invoice = "inv-8", .resumeUnpaid = true},
       "Pending order form", "inv-8"},
  };
  for (const auto& row : rows) {
    // Cleared for each row, so that the size check and index 0 speak of this row's page alone.
    gCatalogs.clear();
    backend->on("GET", "/orders/pending", FakeResponse::json(200, ordersJson(row.orders)));
    auto opening = open(row.entry);
    ASSERT_TRUE(shows(row.route)) << row.route << " shows " << top();
    ASSERT_EQ(gCatalogs.size(), 1u);
    // Turns a missing pending order into nullopt, so one comparison covers both the rows that
    // expect an invoice and those that expect none.
    EXPECT_EQ(gCatalogs[0].pendingOrder ? std::optional(gCatalogs[0].pendingOrder->invoiceId)
                                        : std::nullopt,
              row.invoice);
    navigator->pop();
    ASSERT_TRUE(until([&] { return opening.done(); }));
  }
}

TEST_F(PurchaseRouterTest, ASilentOrderListGivesUpAfterSixSeconds) {
  backend->on("GET", "/orders/pending", FakeResponse::hang());
  auto opening = open({.tab = PurchaseTab::shared, .resumeUnpaid = true});
  // The request must have reached the backend before the clock moves; otherwise the time could
  // pass before the wait for an answer has begun.
  ASSERT_TRUE(arrived("/orders/pending"));
  // The two steps bracket the limit: at 5.9 seconds the home route is still on top, and at 6.1
  // seconds the catalogue opens without an answer.
  clock.advance(5900ms);
  tester->pump();
  EXPECT_EQ(top(), "/");
  clock.advance(200ms);
  ASSERT_TRUE(shows("Purchase entry shared"));
  navigator->pop();
  ASSERT_TRUE(until([&] { return opening.done(); }));
}

TEST_F(PurchaseRouterTest, ATrialWithoutOfferAndAFreeTabWithoutCapabilitiesStillOpenTheirTab) {
  backend->on("GET", "/orders/pending", FakeResponse::json(200, ordersJson(json::array())));
  auto trial = open({.tab = PurchaseTab::personal, .trial = true, .resumeUnpaid = true});
  ASSERT_TRUE(shows("Purchase entry order"));
  EXPECT_FALSE(gCatalogs.at(0).trialOffer);
  navigator->pop();
  ASSERT_TRUE(until([&] { return trial.done(); }));

  // Cleared so that index 0 is the free tab's request and not the trial's.
  gCatalogs.clear();
  PurchaseEntry freeWithExit = kFreeTabEntry;
  // An exit is set on purpose, so the check below proves that it is dropped and not merely absent.
  freeWithExit.exitCountry = "DE";
  freeWithExit.exitCity = "Berlin";
  auto free = open(freeWithExit);
  ASSERT_TRUE(shows("Purchase entry free"));
  ASSERT_EQ(gCatalogs.size(), 1u);
  EXPECT_TRUE(gCatalogs[0].freeTab);
  EXPECT_FALSE(gCatalogs[0].showFreeEntry);
  EXPECT_FALSE(gCatalogs[0].exitCountry || gCatalogs[0].exitCity) << "the free tab takes no exit";
  // Neither a trial nor the free tab looks for an unpaid order.
  EXPECT_TRUE(backend->requests("/orders/pending").empty());
  navigator->pop();
  ASSERT_TRUE(until([&] { return free.done(); }));
}

TEST_F(PurchaseRouterTest, ARenewalWithoutIdPicksTheServiceThatRunsOutFirst) {
  // The earliest restore_until wins, not the list order: 33 ends on 2 January, 31 on 5 January,
  // and 32 has no date to compare.
  const json suspended = {
      {"status", "success"},
      {"data", json::array({{{"id", "31"}, {"restore_until", "2031-01-05 10:00:00"}},
                            {{"id", "32"}},
                            {{"id", "33"}, {"restore_until", "2031-01-02 10:00:00"}}})}};
  backend->on("GET", "/services/suspended", FakeResponse::json(200, suspended));
  auto first = open({.renew = true});
  ASSERT_TRUE(until([&] { return first.done(); }));
  EXPECT_EQ(gRenewed, std::vector<std::string>{"33"});

  // The suspended list is emptied so that the search moves on to the active services.
  backend->on("GET", "/services/suspended",
              FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}));
  // 41 has an empty date, 43 is guest access and free:9 is a free service, so none is picked,
  // although the last two have the earliest dates. Of 42 (March) and 44 (February), 44 runs out
  // first.
  const json active = {
      {"status", "success"},
      {"data", json::array({{{"id", "41"}, {"paid_until", ""}},
                            {{"id", "42"}, {"paid_until", "2030-03-01"}},
                            {{"id", "43"}, {"paid_until", "2030-01-01"}, {"access", "guest"}},
                            {{"id", "44"}, {"paid_until", "2030-02-01"}},
                            {{"id", "free:9"}, {"paid_until", "2029-01-01"}}})}};
  backend->on("GET", "/services/active", FakeResponse::json(200, active));
  auto second = open({.renew = true});
  ASSERT_TRUE(until([&] { return second.done(); }));
  EXPECT_EQ(gRenewed, (std::vector<std::string>{"33", "44"}));

  // With neither the user goes back home.
  backend->on("GET", "/services/active",
              FakeResponse::json(200, {{"status", "success"}, {"data", json::array()}}));
  // Puts a second route on the stack, so that going back home can be seen as the count falling
  // from two to one.
  navigator->open("/");
  tester->pump(Duration(600));
  ASSERT_EQ(navigator->routes().size(), 2u);
  auto third = open({.renew = true});
  ASSERT_TRUE(until([&] { return third.done(); }));
  EXPECT_EQ(gRenewed.size(), 2u);
  ASSERT_TRUE(until([&] { return navigator->routes().size() == 1u; }));
}

TEST_F(PurchaseRouterTest, HomesSharedButtonAndFreePromoCardRouteTheirEntries) {
  backend->on("GET", "/orders/pending", FakeResponse::json(200, ordersJson(json::array())));
  // These seams are reset but not replaced, so the calls below run their default wiring and must
  // end in the same router. The fixture does not reset them, hence the second reset at the end of
  // the test.
  AddServerSeams::resetForTest();
  HomeViewSeams::resetForTest();
  auto shared = addServerSeams().openSharedPurchase(
      &navigator->context(), navigator->alive(),
      {.tab = PurchaseTab::shared, .term = 12, .resumeUnpaid = true});
  ASSERT_TRUE(shows("Purchase entry shared"));
  EXPECT_EQ(gCatalogs.back().termMonths, 12);
  navigator->pop();
  ASSERT_TRUE(until([&] { return shared.done(); }));

  // The exit is set on the upsell alone, so finding it in the catalogue request shows that it was
  // carried over into the entry.
  HomeFreeUpsell upsell;
  upsell.exitCountry = "DE";
  upsell.exitCity = "Berlin";
  auto promo = homeViewSeams().openPurchaseWithPromo(&navigator->context(), navigator->alive(),
                                                     "home5", "free_home", upsell);
  ASSERT_TRUE(shows("Purchase entry order"));
  EXPECT_EQ(gCatalogs.back().exitCountry, "DE");
  EXPECT_EQ(gCatalogs.back().exitCity, "Berlin");
  EXPECT_EQ(Prefs::current()->getString(kPendingOrderPromoKey), "HOME5");
  navigator->pop();
  ASSERT_TRUE(until([&] { return promo.done(); }));
  AddServerSeams::resetForTest();
  HomeViewSeams::resetForTest();
}

TEST_F(PurchaseRouterTest, TheFreeRouteTakesTheUpsellsExitOnlyWhereTheEntryHasNone) {
  fakes::installFreeVpnRoutes(*backend, fakes::freeVpnSampleData());
  backend->on("GET", "/orders/pending", FakeResponse::json(200, ordersJson(json::array())));
  // Country and city are filled in separately from the sample data's DE and Frankfurt. An entry
  // with NL and no city keeps NL and gains Frankfurt; without freeRoute neither is filled and no
  // upsell is attached.
  const struct {
    PurchaseEntry entry;
    std::optional<std::string> country, city;
  } rows[] = {
      {{.tab = PurchaseTab::shared, .resumeUnpaid = true, .freeRoute = true}, "DE", "Frankfurt"},
      {{.tab = PurchaseTab::shared, .resumeUnpaid = true, .exitCountry = "NL", .freeRoute = true},
       "NL",
       "Frankfurt"},
      {{.tab = PurchaseTab::shared, .resumeUnpaid = true}, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    gCatalogs.clear();
    auto opening = open(row.entry);
    ASSERT_TRUE(shows("Purchase entry shared"));
    EXPECT_EQ(gCatalogs.at(0).exitCountry, row.country) << row.entry.toString();
    EXPECT_EQ(gCatalogs.at(0).exitCity, row.city) << row.entry.toString();
    EXPECT_EQ(gCatalogs.at(0).upsell != nullptr, row.entry.freeRoute);
    navigator->pop();
    ASSERT_TRUE(until([&] { return opening.done(); }));
  }
}

// Keeps whole requests, including their onTap callbacks, so a test can tap a button after the
// notice call has completed.
std::vector<NoticeSheetRequest> gSheets;

Task<void> purchaseRouterTestSheet(BuildContext*, NoticeSheetRequest sheet) {
  gSheets.push_back(std::move(sheet));
  co_return;
}

// Adds a recorded notice sheet to the router fixture, so a tap on a notice's button can be
// followed through to the page it opens.
class NoticeCheckoutTest : public PurchaseRouterTest {
 protected:
  void SetUp() override {
    PurchaseRouterTest::SetUp();
    CheckoutActionSeams::resetForTest();
    gSheets.clear();
    checkoutActionSeams().showNoticeSheet.replace(purchaseRouterTestSheet);
  }
  void TearDown() override {
    CheckoutActionSeams::resetForTest();
    PurchaseRouterTest::TearDown();
  }
  // A notice offering the test of a shared route, with no unpaid order behind it.
  NoticeOffer sharedTestOffer() {
    // Registers the empty order list as a side effect, so calling this replaces any earlier answer
    // for pending orders.
    backend->on("GET", "/orders/pending", FakeResponse::json(200, ordersJson(json::array())));
    return {.templateKey = "t1",
            .buttons = {{NoticeOfferGoal::testShared, "notice_action_shared",
                         PurchaseEntry{.tab = PurchaseTab::shared, .resumeUnpaid = true}}}};
  }
  Task<void> notice(NotificationCheckoutArgs args) {
    return showNotificationWithCheckout(&navigator->context(), navigator->alive(), WallTime{},
                                        "body", "checkout", "", "reminder", "title",
                                        std::move(args));
  }
  // Taps the only action of the last sheet.
  void tapOnlyAction() {
    // A failed ASSERT leaves only this helper, not the calling test; it keeps the index below from
    // reading an empty list.
    ASSERT_EQ(gSheets.back().actions.size(), 1u);
    gSheets.back().actions[0].onTap(&navigator->context(), navigator->alive());
  }
};

TEST_F(NoticeCheckoutTest, AnUnpaidOrderGetsItsPriceButtonAndAPaidOneNone) {
  const json orders = json::array(
      {{{"invoice_id", "inv-1"}, {"service_id", "9"}, {"amount", "4.99000"}, {"currency", "USD"}},
       {{"invoice_id", "inv-2"}, {"service_id", "7"}, {"amount", "9.5"}, {"currency", "EUR"}}});
  backend->on("GET", "/orders/pending", FakeResponse::json(200, ordersJson(orders)));
  // Both ids given: the invoice decides.
  auto both = notice({.serviceId = "9", .invoiceId = " inv-2 "});
  ASSERT_TRUE(until([&] { return both.done(); }));
  ASSERT_EQ(gSheets.size(), 1u);
  ASSERT_EQ(gSheets[0].actions.size(), 1u);
  EXPECT_EQ(gSheets[0].actions[0].key, "notice-action-order");
  EXPECT_NE(gSheets[0].actions[0].label.find("9.5 EUR"), std::string::npos)
      << gSheets[0].actions[0].label;
  tapOnlyAction();
  ASSERT_TRUE(shows("Pending order form"));
  EXPECT_EQ(gCatalogs.back().pendingOrder->invoiceId, "inv-2");
  navigator->pop();

  // Tapped as the sheet closes: the sheet's lifetime ends with it, the form's ownership does not.
  auto again = notice({.invoiceId = "inv-1"});
  ASSERT_TRUE(until([&] { return again.done(); }));
  {
    // The guard dies at the end of this block, before the form is awaited. The form must still
    // open and report itself as current, so neither may hang on the sheet's token.
    LifetimeGuard sheet;
    gSheets.back().actions[0].onTap(&navigator->context(), sheet.token());
  }
  ASSERT_TRUE(shows("Pending order form"));
  ASSERT_TRUE(gCatalogs.back().isCurrent);
  EXPECT_EQ(gCatalogs.back().isCurrent(), std::optional<bool>(true));
  navigator->pop();

  // inv-3 is not among the unpaid orders, which counts as paid: the sheet still shows, but without
  // a button.
  auto paid = notice({.invoiceId = "inv-3"});
  ASSERT_TRUE(until([&] { return paid.done(); }));
  ASSERT_EQ(gSheets.size(), 3u);
  EXPECT_TRUE(gSheets[2].actions.empty());
}

Task<std::optional<ResolvedCheckout>> purchaseRouterTestRemembered() {
  co_return ResolvedCheckout{.price = "3.99 USD"};
}

TEST_F(NoticeCheckoutTest, ASilentLookupFallsBackToTheRememberedCheckout) {
  checkoutActionSeams().resolvePendingCheckout.replace(purchaseRouterTestRemembered);
  backend->on("GET", "/orders/pending", FakeResponse::hang());
  auto late = notice({.serviceId = "9"});
  ASSERT_TRUE(arrived("/orders/pending"));
  // Goes past the six-second limit of the order lookup, after which the remembered checkout
  // supplies the price on the button.
  clock.advance(6100ms);
  ASSERT_TRUE(until([&] { return late.done(); }));
  ASSERT_EQ(gSheets.size(), 1u);
  ASSERT_EQ(gSheets[0].actions.size(), 1u);
  EXPECT_NE(gSheets[0].actions[0].label.find("3.99 USD"), std::string::npos);
  tapOnlyAction();
  ASSERT_TRUE(shows("Pending order checkout"));
  // No order was ever fetched, so the checkout page opens without one.
  EXPECT_FALSE(gCatalogs.back().pendingOrder);
}

TEST_F(NoticeCheckoutTest, OfferButtonsRunTheFormWhenNoTestCartOpens) {
  const NoticeOffer offer = sharedTestOffer();
  auto actions = noticeOfferActions(offer, "bell");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].key, "notice-action-testShared");
  EXPECT_EQ(actions[0].label, tr("notice_action_shared"));
  // The hint is read when the actions are built: the new call gets the priced label, while the
  // list built earlier keeps its own and is the one tapped below.
  checkoutActionSeams().sharedPriceHint.replace([] { return std::optional<std::string>("2 EUR"); });
  EXPECT_EQ(noticeOfferActions(offer, "bell")[0].label,
            tr("notice_action_shared_price", {{"price", "2 EUR"}}));
  actions[0].onTap(&navigator->context(), navigator->alive());
  ASSERT_TRUE(shows("Purchase entry shared"));
}

TEST_F(NoticeCheckoutTest, ATestCartThatCannotBeSoldOpensTheNoticesOwnForm) {
  const NoticeOffer offer = sharedTestOffer();
  // Static, so the lambda below can write to it without a capture, and cleared because its value
  // would outlive a single run of the test.
  static std::string source;
  source.clear();
  // The cart took the tap and fell back: the form is the notice's, not the page's own.
  checkoutActionSeams().openTestCart.replace(
      [](bool, std::string from, std::function<void()> fallback) -> Task<bool> {
        source = std::move(from);
        // Calls the fallback and still returns true, as a cart that accepted the tap but could not
        // sell. The page that opens therefore comes from the fallback the notice passed in.
        if (fallback) fallback();
        co_return true;
      });
  noticeOfferActions(offer, "bell")[0].onTap(&navigator->context(), navigator->alive());
  ASSERT_TRUE(shows("Purchase entry shared"));
  EXPECT_EQ(source, "notice_testShared");
}

}  // namespace
}  // namespace quelvo::testing

// New orders from the change-location page against the fake backend: free personal slots, the
// purchase hand-off (a stand-in records what it was given), shared slots, resumed unpaid orders
// and a plan of several picks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/best_location/best_location_plan.h"
#include "features/best_location/picker_rtt_refresher.h"
#include "localization/translations.h"
#include "pages/change_location/change_location_page.h"
#include "pages/change_location/change_location_page_state.h"
#include "records/account_calls_fixture.h"
#include "services/location_rtt_cache/location_rtt_cache.h"
#include "services/my_api/order_api.h"
#include "services/my_api/package_list_api.h"
#include "services/prefs/prefs.h"
#include "testing/nav_tester.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "utils/pricing_duration.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/dialogs/app_confirm_dialog.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

using fakes::FakeResponse;
using nlohmann::json;
using namespace std::chrono_literals;

// A 12-month price first, so a slot order has to look for the one-month price.
json changeOrdersPackage(const std::string& id, const std::string& city, bool shared = true) {
  // Both prices hang off the package id, so package "de-1" has "de-1-12m" at 40 and "de-1-1m" at
  // 4.99. Tests that check pricing_id rely on these suffixes.
  const json names = json::array({{{"lang", "en"}, {"name", city}}});
  json month = {{"id", id + "-1m"}, {"price", "4.99"}, {"term", "1"}, {"period", "month"}};
  // The shared offer sits on the one-month price alone. With `shared` false the package is still
  // sold as a personal location, but a shared order has nothing to buy there.
  if (shared) month["shared_vpn"] = {{"price", "2.99"}, {"currency", "USD"}, {"available", true}};
  return {{"id", id},
          {"names", names},
          {"city_names", names},
          {"location", id},
          {"pricing",
           json::array({{{"id", id + "-12m"}, {"price", "40"}, {"term", "12"}, {"period", "month"}},
                        month})}};
}

// Order matters here. Tests replace packages by index (0 is nl, 1 is de, 2 is us), and Germany is
// the sole recommended country, so its first package, Frankfurt, is what the page selects when
// nothing else decides.
json changeOrdersCatalogue() {
  return json::array({
      {{"id", "nl"},
       {"flag", "NL"},
       {"names", {{{"lang", "en"}, {"name", "Netherlands"}}}},
       {"packages", json::array({changeOrdersPackage("nl-1", "Amsterdam")})}},
      {{"id", "de"},
       {"flag", "de"},
       {"recommended", true},
       {"names", {{{"lang", "en"}, {"name", "Germany"}}}},
       {"packages",
        {changeOrdersPackage("de-1", "Frankfurt"), changeOrdersPackage("de-2", "Berlin")}}},
      {{"id", "us"},
       {"flag", "us"},
       {"names", {{{"lang", "en"}, {"name", "United States"}}}},
       {"packages", json::array({changeOrdersPackage("us-1", "New-York")})}},
  });
}

// `quantity` is how many slots the account has, `available` how many of them are free: slots(3, 1)
// is three slots with one free, slots(19, 0) nineteen with none free.
json slots(int quantity, int available) {
  return {{"quantity", quantity}, {"available", available}, {"sources", json::array()}};
}

bool yes() { return true; }

// The purchase page's stand-in: records its inputs, answers `answer`, and clears the plan after
// an order of several locations when `clearsPlan` (as the real page does).
struct PurchaseStub {
  // Static because the seam is given the plain function `open`, which has no object to write to.
  // The values outlive a test, so SetUp resets them, and tests that loop over cases clear `seen`
  // themselves.
  static inline std::vector<SubscriptionPageInputs> seen;
  static inline bool answer = false;
  static inline bool clearsPlan = false;
  static Task<bool> open(BuildContext*, SubscriptionPageInputs in) {
    // Read before `in` is moved into `seen`; afterwards its locations can no longer be relied on.
    const bool several = in.locations.size() > 1;
    seen.push_back(std::move(in));
    if (answer && clearsPlan && several) {
      // The page must not get its answer before the plan is empty, because what it does after a
      // purchase depends on what is still planned. So the save is awaited ahead of the co_return.
      auto clearing = BestLocationPlan::save({}, yes);
      co_await clearing;
    }
    co_return answer;
  }
};

// Plays back `choices` one per showing and then repeats the last. A single {retry} therefore
// answers every showing with retry, which lets a test find out how often the page tries again.
struct CapacitySheet {
  static inline std::vector<SharedCapacityChoice> choices;
  static inline int shown = 0;
  static Task<SharedCapacityChoice> show(BuildContext*, SharedCapacityAnswer) {
    // `choices` must hold at least one entry before the sheet is shown. SetUp resets `shown` but
    // not `choices`, so a test that reaches the sheet sets its own list.
    const auto choice = choices.at(std::min<size_t>(shown, choices.size() - 1));
    ++shown;
    return readyTask(choice);
  }
};

// Records each split the page sends and reports success, so the flow goes on to the purchase page.
// The scope and the callback are ignored.
struct IntentStub {
  static inline std::vector<SplitIntentRequest> sent;
  static Task<bool> send(AccountRequestScope, SplitIntentRequest intent, std::function<bool()>) {
    sent.push_back(std::move(intent));
    return readyTask(true);
  }
};

// Runs the real page over the fake backend and a fake clock, with the purchase page, capacity
// sheet and split request replaced through seams. A test registers its answers, opens the page,
// taps through it and then reads what the stubs and the backend recorded.
class ChangeOrdersTest : public testing::AccountCallsTest {
 protected:
  void SetUp() override {
    // Comes first because the lines below use the backend and the clock that the base fixture
    // provides.
    AccountCallsTest::SetUp();
    // Preferences, catalogue, RTT cache and the invoice being replaced are all held outside the
    // fixture, so without these resets one test's plan or catalogue would show up in the next.
    Prefs::resetForTest();
    PackageListApi::resetForTest();
    LocationRttCache::resetForTest();
    PickerRttRefresher::resetForTest();
    // Set after the reset, so the refresher is off whatever state the reset leaves it in.
    PickerRttRefresher::enabled() = false;
    OrderApi::setReplacingInvoiceId(std::nullopt);
    PurchaseStub::seen.clear();
    PurchaseStub::answer = false;
    PurchaseStub::clearsPlan = false;
    CapacitySheet::shown = 0;
    subscriptionPageSeams().open.replace(PurchaseStub::open);
    changeLocationSeams().showSharedCapacitySheet.replace(CapacitySheet::show);
    changeLocationSeams().saveConfigStartTime.replace(
        [](std::string) -> Task<void> { return readyTask(); });
    // Defaults for every test: the full catalogue and an account with no active services. A test
    // that needs something else registers the same route again, and its later answer is the one
    // used.
    backend->on("GET", "/packages/full-list", FakeResponse::success(changeOrdersCatalogue()));
    backend->on("GET", "/services/active", FakeResponse::success(json::array()));
    IntentStub::sent.clear();
    changeLocationSeams().setSplitIntent.replace(IntentStub::send);
    tester = std::make_unique<WidgetTester>(&clock);
    // The root route is an empty box whose only job is to hand out its BuildContext. The page is
    // pushed from that context, so it lies on top of a route that stays when it closes.
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
  }
  void TearDown() override {
    // Several tests end with the page still open. Swapping the tree for an empty box unmounts it
    // while the seams, the caches and the clock are still in place; only then may the tester and
    // the stubs go.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    subscriptionPageSeams().open.replace(nullptr);
    changeLocationSeams().showSharedCapacitySheet.replace(nullptr);
    changeLocationSeams().saveConfigStartTime.replace(nullptr);
    changeLocationSeams().setSplitIntent.replace(nullptr);
    PickerRttRefresher::resetForTest();
    PackageListApi::resetForTest();
    OrderApi::setReplacingInvoiceId(std::nullopt);
    AccountCallsTest::TearDown();
  }

  void personalSlots(const json& answer) {
    backend->on("GET", "/subscriptions/slots?vpn_tier=personal", FakeResponse::success(answer));
  }
  // The same response answers every order, so a plan of three gets the same invoice id three
  // times. Tests therefore count requests, not invoices.
  void slotOrders(FakeResponse response) { backend->on("POST", "/orders/create", response); }

  // The returned task finishes when the page's route closes and carries the page's result, so
  // `page.done()` tells whether the page is still open. Settling here draws the page, but answers
  // from the backend may still be outstanding; `settle` or `until` waits for those.
  Task<std::any> open(ChangeLocationArgs args) {
    auto shown = MyNavigator::pushToRightRaw(*home, kChangeLocationPageRoute,
                                             MakeChangeLocationPage(std::move(args)));
    tester->pumpAndSettle();
    return shown;
  }
  // Lets the backend answer every request, then draws.
  void settle(size_t requests) {
    // `requests` is a total since the request log was last cleared, not a number of further ones.
    // After settle(2), a settle(3) waits for one more request, while a second settle(2) waits for
    // none. Loops call clearRequests() in each pass to keep these totals right.
    EXPECT_TRUE(runMainLoopUntil([&] { return backend->requestCount() >= requests; }));
    drainSettled([this] { tester->pump(); }, [this] { tester->pumpAndSettle(); });
  }
  // Lets the backend and the page work until pred holds.
  bool until(const std::function<bool()>& pred) {
    // One frame a turn: a busy indicator never settles, and settling would run the fake clock on.
    const bool held = runMainLoopUntil([&] {
      clock.runUntilIdle();
      tester->pump();
      return pred();
    });
    // One more frame, so that checks made after the wait see whatever the last turn changed.
    tester->pump();
    return held;
  }
  size_t services() const { return backend->requests("GET", "/services/active").size(); }
  // Settles afterwards, which may move the fake clock on. A test that must stay inside a timed
  // wait taps through `tester` and pumps single frames instead.
  void tap(const std::string& key) {
    tester->tap(byKey(Key(key)));
    tester->pumpAndSettle();
  }
  bool shown(const std::string& key) { return tester->exists(byKey(Key(key))); }
  // Reads the stored plan back by driving the load to its end. It draws no frame, so it can be
  // called while a page is open to see what the page has stored so far.
  std::vector<PlannedLocation> plan() {
    auto loading = BestLocationPlan::load(yes);
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return loading.done();
    }));
    return loading.get();
  }
  // Waits until the plan is stored. Call it before `open`, since the page takes its preselected
  // city from the stored plan.
  void savePlan(std::vector<PlannedLocation> locations) {
    auto saving = BestLocationPlan::save(std::move(locations), yes);
    EXPECT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      return saving.done();
    }));
  }
  size_t orders() const { return backend->requests("POST", "/orders/create").size(); }

  std::unique_ptr<WidgetTester> tester;
  // Set when the first pumpWidget builds the root route, and usable until TearDown replaces the
  // tree.
  BuildContext* home = nullptr;
};

TEST_F(ChangeOrdersTest, AFreeSlotIsOfferedAndItsLocationLeavesThePlanBeforeThePageCloses) {
  personalSlots(slots(3, 1));
  slotOrders(FakeResponse::success({{"invoice_id", "2002"}, {"service_id", "1490"}}));
  // Frankfurt is both the first planned place and the one ordered; Amsterdam is there to show that
  // only the ordered place is taken off the plan.
  savePlan({{"de", "frankfurt"}, {"nl", "amsterdam"}});
  auto page = open({});
  settle(2);
  EXPECT_EQ(tester->textOf(byKey(Key("selected-city"))), "Frankfurt");
  tap("change-location-button");
  ASSERT_TRUE(shown("confirm-dialog-yes"));
  tap("confirm-dialog-yes");
  // The page closes only after the order is answered and the plan is saved, so the wait is for the
  // page itself and not for a number of requests.
  ASSERT_TRUE(until([&] { return page.done(); }));
  const auto sent = backend->requests("POST", "/orders/create");
  ASSERT_EQ(sent.size(), 1u);
  // The one-month price, although the twelve-month one stands first in the package.
  EXPECT_EQ(sent[0].json()["pricing_id"], "de-1-1m");
  EXPECT_EQ(sent[0].json()["use_subscription_slot"], true);
  EXPECT_EQ(sent[0].json()["city_id"], "frankfurt");
  ASSERT_TRUE(page.done());
  EXPECT_EQ(std::any_cast<bool>(page.get()), true);
  // Checked after the page has closed: [de frankfurt, nl amsterdam] has become [nl amsterdam], so
  // whoever opened the page already finds the shorter plan.
  EXPECT_EQ(plan(), (std::vector<PlannedLocation>{{"nl", "amsterdam"}}));
  EXPECT_TRUE(PurchaseStub::seen.empty());
}

// A new order starts on the first stored planned location the catalogue still sells; without one
// the recommended city stays the default.
TEST_F(ChangeOrdersTest, TheFirstPlannedLocationStillOnSaleIsPreselected) {
  // The second case has two kinds of missing place: a country the catalogue lacks (fr) and an
  // unknown city in a country it has (de, nowhere). Both are passed over and Berlin, third in the
  // plan, is selected.
  const struct {
    const char* name;
    std::vector<PlannedLocation> plan;
    const char* selected;
  } cases[] = {
      {"first planned", {{"us", "new-york"}, {"nl", "amsterdam"}}, "New-York"},
      {"gone ones skipped", {{"fr", "paris"}, {"de", "nowhere"}, {"de", "berlin"}}, "Berlin"},
      {"none on sale", {{"fr", "paris"}}, "Frankfurt"},
      {"no plan", {}, "Frankfurt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A catalogue kept from the last page would be shown, with its recommended city, first.
    PackageListApi::resetForTest();
    personalSlots(slots(3, 1));
    savePlan(c.plan);
    auto page = open({});
    ASSERT_TRUE(until([&] { return shown("selected-city"); }));
    EXPECT_EQ(tester->textOf(byKey(Key("selected-city"))), c.selected);
    // Preselecting only reads the plan. Places that are not on sale stay stored too.
    EXPECT_EQ(plan(), c.plan);
    MyNavigator::pop(*home);
    tester->pumpAndSettle();
  }
}

TEST_F(ChangeOrdersTest, ADeclinedFreeSlotOpensThePurchasePageExceptInASlotOnlyOrder) {
  for (bool slotOnly : {false, true}) {
    SCOPED_TRACE(slotOnly);
    PurchaseStub::seen.clear();
    // Without this the requests of the first pass would count towards the settle() calls of the
    // second, and they would return before the page had its answers.
    backend->clearRequests();
    personalSlots(slots(3, 1));
    ChangeLocationArgs args;
    args.slotOnly = slotOnly;
    auto page = open(args);
    settle(2);
    tap("change-location-button");
    // A slot-only order has one more request to wait for after the tap than an ordinary one, hence
    // a total of three instead of two.
    settle(slotOnly ? 3 : 2);
    ASSERT_TRUE(shown(kConfirmDialogCancelKey));
    tap(kConfirmDialogCancelKey);
    EXPECT_EQ(orders(), 0u);
    EXPECT_EQ(PurchaseStub::seen.size(), slotOnly ? 0u : 1u);
    if (!slotOnly) {
      // The account has three slots, but one of them is free, so no upgrade is offered. A low
      // quantity alone does not bring the offer.
      EXPECT_EQ(PurchaseStub::seen[0].initialUpgradeFromQuantity, std::nullopt);
      EXPECT_EQ(PurchaseStub::seen[0].package.id, "de-1");
    }
    // Declining does not close the page, and the button is back in place of the busy indicator, so
    // the user can try again.
    EXPECT_TRUE(shown("change-location-button"));
    // Closes the page so that the next pass pushes a new one; otherwise two would be stacked and
    // the keys would match both.
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
}

TEST_F(ChangeOrdersTest, APreselectedPackageGoesOnByItselfOnlyWhenTheCatalogueHasIt) {
  struct Case {
    std::string packageId, city;
    size_t purchases;
  };
  // Nothing is tapped in this test. "de-2" is in the catalogue, so the page selects Berlin and
  // opens the purchase page itself; "xx-9" is not, so the page falls back to Frankfurt and waits
  // for the user.
  for (const auto& c : {Case{"de-2", "Berlin", 1}, Case{"xx-9", "Frankfurt", 0}}) {
    SCOPED_TRACE(c.packageId);
    PurchaseStub::seen.clear();
    backend->clearRequests();
    personalSlots(slots(0, 0));
    ChangeLocationArgs args;
    args.packageId = c.packageId;
    auto page = open(args);
    settle(2);
    EXPECT_EQ(tester->textOf(byKey(Key("selected-city"))), c.city);
    ASSERT_EQ(PurchaseStub::seen.size(), c.purchases);
    if (c.purchases) {
      EXPECT_EQ(PurchaseStub::seen[0].package.id, "de-2");
    }
    EXPECT_TRUE(shown("change-location-button"));
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
}

TEST_F(ChangeOrdersTest, ThePurchasePageGetsTheUpgradeOfferOnlyForNineteenSlotsOrFewer) {
  struct Case {
    json answer;
    std::optional<int64_t> upgrade;
  };
  // The limit counts the place being ordered: 19 slots plus 1 makes 20 and gets the offer, 20 plus
  // 1 makes 21 and does not. An account with no slots has nothing to upgrade. The test with a plan
  // of three shows the same limit at 17.
  for (const auto& c : {Case{slots(19, 0), 19}, Case{slots(20, 0), std::nullopt},
                        Case{slots(0, 0), std::nullopt}}) {
    PurchaseStub::seen.clear();
    backend->clearRequests();
    personalSlots(c.answer);
    auto page = open({});
    settle(2);
    tap("change-location-button");
    // An ASSERT, because the next lines read the first entry and there must be one. The reference
    // stays valid until `seen` is cleared at the start of the next pass.
    ASSERT_EQ(PurchaseStub::seen.size(), 1u) << c.answer.dump();
    const auto& in = PurchaseStub::seen[0];
    EXPECT_EQ(in.initialUpgradeFromQuantity, c.upgrade) << c.answer.dump();
    EXPECT_EQ(in.selectedLocationLabel, "Germany · Frankfurt");
    ASSERT_EQ(in.selectedRoute.size(), 1u);
    EXPECT_EQ(in.selectedRoute[0], (RouteLeg{"Frankfurt", "Germany", "de"}));
    // A single pick leaves the quantity unset; only plans and resumed subscriptions hand one over.
    EXPECT_EQ(in.quantity, std::nullopt);
    EXPECT_EQ(in.countryId, "de");
    // A new order gets a callback for committing a home-direct choice. A resumed order whose route
    // is unchanged gets none.
    EXPECT_TRUE(in.onHomeDirectCommit != nullptr);
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
}

TEST_F(ChangeOrdersTest, SlotsNotAnsweredInTimeOpenThePurchasePageWithoutAnUpgrade) {
  // This request is never answered, so only the page's own time limit can move the flow on.
  backend->on("GET", "/subscriptions/slots?vpn_tier=personal", FakeResponse::hang());
  auto page = open({});
  settle(2);
  tap("change-location-button");
  // Enough for the wait on the slots answer to run out. Without a clock step the flow could stay
  // in that wait, as no answer is coming.
  clock.advance(351ms);
  tester->pumpAndSettle();
  ASSERT_EQ(PurchaseStub::seen.size(), 1u);
  // With the number of slots unknown there is no quantity to upgrade from, so the page falls back
  // to a plain purchase instead of guessing.
  EXPECT_EQ(PurchaseStub::seen[0].initialUpgradeFromQuantity, std::nullopt);
  EXPECT_EQ(orders(), 0u);
}

TEST_F(ChangeOrdersTest, APickerTapDuringTheFlowDropsItsLaterSteps) {
  backend->on("GET", "/subscriptions/slots?vpn_tier=personal", FakeResponse::hang());
  auto page = open({});
  settle(2);
  // Plain frames: the busy indicator's animation would move the fake clock past the wait.
  tester->tap(byKey(Key("change-location-button")));
  tester->pump();
  // Busy: the button is gone, so a second tap cannot start another flow.
  EXPECT_TRUE(shown("change-location-busy"));
  EXPECT_FALSE(shown("change-location-button"));
  // Choosing another country while the slots request is open abandons the flow: the busy state
  // ends at once, not when the wait does.
  tester->tap(byKey(Key("country-nl")));
  tester->pump();
  EXPECT_FALSE(shown("change-location-busy"));
  // Longer than the 351 ms after which an unanswered request opens the purchase page, so a flow
  // that was still alive would show up in `seen`.
  clock.advance(400ms);
  tester->pumpAndSettle();
  EXPECT_TRUE(PurchaseStub::seen.empty());
  EXPECT_FALSE(page.done());
  EXPECT_TRUE(shown("change-location-button"));
}

TEST_F(ChangeOrdersTest, NoFreeSlotInASlotOnlyOrderSaysSo) {
  // Two slots, both taken. An ordinary order would go on to the purchase page, but a slot-only one
  // may not buy, so it ends with a message on the page.
  personalSlots(slots(2, 0));
  ChangeLocationArgs args;
  args.slotOnly = true;
  auto page = open(args);
  settle(2);
  tap("change-location-button");
  settle(3);
  EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))), tr("subscription_no_free_slots"));
  EXPECT_TRUE(PurchaseStub::seen.empty());
}

TEST_F(ChangeOrdersTest, SharedSlotRefusalsForCapacityFollowTheSheetsChoice) {
  backend->on("GET", "/subscriptions/slots?vpn_tier=shared", FakeResponse::success(slots(2, 1)));
  // The refusal carries the capacity code, and that is what brings up the sheet. It is returned
  // for every order, so a retry can never succeed here.
  slotOrders(FakeResponse::refusal(409, "Location is full", kSharedCapacityLimited));
  // `attempts` counts both the orders sent and the showings of the sheet, as each refused order
  // shows it once. Retry gives 4: the first order and three more, after which the page stops
  // trying and offers a new shared place.
  struct Case {
    SharedCapacityChoice choice;
    size_t attempts;
    bool offersNew;
    std::optional<std::string> error;
  };
  for (const auto& c : {Case{SharedCapacityChoice::retry, 4, true, std::nullopt},
                        Case{SharedCapacityChoice::anotherCity, 1, false, std::nullopt},
                        Case{SharedCapacityChoice::close, 1, false, tr("shared_slot_no_seats")}}) {
    SCOPED_TRACE(static_cast<int>(c.choice));
    backend->clearRequests();
    CapacitySheet::shown = 0;
    CapacitySheet::choices = {c.choice};
    ChangeLocationArgs args;
    args.sharedSlotOnly = true;
    auto page = open(args);
    settle(1);
    tap("change-location-button");
    settle(2);
    ASSERT_TRUE(shown("confirm-dialog-yes"));
    tap("confirm-dialog-yes");
    // Waits for the last expected showing. The count of orders below then shows that no further
    // one was sent after it.
    ASSERT_TRUE(until([&] { return CapacitySheet::shown == static_cast<int>(c.attempts); }));
    tester->pumpAndSettle();
    EXPECT_EQ(orders(), c.attempts);
    const auto sent = backend->requests("POST", "/orders/create");
    // A shared slot order names its tier and protocol, yet uses the same one-month pricing id as a
    // personal one.
    EXPECT_EQ(sent[0].json()["vpn_tier"], "shared");
    EXPECT_EQ(sent[0].json()["protocol_id"], "quelvo-kestrix");
    EXPECT_EQ(sent[0].json()["pricing_id"], "de-1-1m");
    EXPECT_EQ(tester->exists(byText(tr("shared_no_free_slots_title"))), c.offersNew);
    if (c.offersNew) {
      // Accepting the offer leads to the purchase page with the shared tab open, so the user does
      // not land on a personal VPN.
      tap("confirm-dialog-yes");
      ASSERT_EQ(PurchaseStub::seen.size(), 1u);
      EXPECT_TRUE(PurchaseStub::seen[0].initialSharedTab);
      PurchaseStub::seen.clear();
    }
    if (c.error) {
      EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))), *c.error);
    } else {
      // Reached for retry and anotherCity: the first ends in a dialog, the second simply returns
      // to the picker, and neither leaves an error on the page. Closing the sheet does.
      EXPECT_FALSE(shown("change-location-error"));
    }
    EXPECT_FALSE(page.done());
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
}

// A shared order never takes a personal slot: with a free shared place it offers that place,
// without one it goes to the shared checkout, whatever personal slots the account has.
TEST_F(ChangeOrdersTest, ASharedOrderOffersOnlyASharedPlace) {
  personalSlots(slots(3, 1));
  struct Case {
    json shared;
    bool offersPlace;
  };
  // The handler is registered once and reads this value at the time of each request, so changing
  // it in the loop changes the next answer. The handler holds its own shared_ptr because the
  // backend may outlive this test's body.
  auto shared = std::make_shared<json>();
  backend->on("GET", "/subscriptions/slots?vpn_tier=shared",
              [shared](const fakes::FakeRequest&) { return FakeResponse::success(*shared); });
  for (const auto& c : {Case{slots(0, 0), false}, Case{slots(2, 1), true}}) {
    SCOPED_TRACE(c.shared.dump());
    backend->clearRequests();
    PurchaseStub::seen.clear();
    *shared = c.shared;
    ChangeLocationArgs args;
    args.shared = true;
    auto page = open(args);
    settle(1);
    tap("change-location-button");
    // Waits for either outcome, so a wrong one fails at the precise checks below and not as a
    // timeout.
    ASSERT_TRUE(until([&] {
      return tester->exists(byText(tr("shared_use_free_slot_title"))) ||
             !PurchaseStub::seen.empty();
    }));
    EXPECT_FALSE(tester->exists(byText(tr("subscription_use_free_slot_title"))));
    // The account has a free personal slot, but the page does not even ask for it.
    EXPECT_TRUE(backend->requests("GET", "/subscriptions/slots?vpn_tier=personal").empty());
    EXPECT_EQ(tester->exists(byText(tr("shared_use_free_slot_title"))), c.offersPlace);
    if (!c.offersPlace) {
      ASSERT_EQ(PurchaseStub::seen.size(), 1u);
      EXPECT_TRUE(PurchaseStub::seen[0].initialSharedTab);
    } else {
      EXPECT_TRUE(PurchaseStub::seen.empty());
    }
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
}

// A shared order lists only the places that sell a shared VPN and opens with one of them, the
// second time from the cached catalogue too; where none sells one, the page says so.
TEST_F(ChangeOrdersTest, ASharedOrderListsAndPreselectsOnlyPlacesThatSellOne) {
  backend->on("GET", "/subscriptions/slots?vpn_tier=shared", FakeResponse::success(slots(0, 0)));
  json catalogue = changeOrdersCatalogue();
  // Berlin is left as the only place with a shared price, so Netherlands and United States must
  // drop out whole and Germany must lose Frankfurt.
  catalogue[0]["packages"] = json::array({changeOrdersPackage("nl-1", "Amsterdam", false)});
  catalogue[1]["packages"] = json::array(
      {changeOrdersPackage("de-1", "Frankfurt", false), changeOrdersPackage("de-2", "Berlin")});
  catalogue[2]["packages"] = json::array({changeOrdersPackage("us-1", "New-York", false)});
  backend->on("GET", "/packages/full-list", FakeResponse::success(catalogue));
  // The catalogue cache is not reset between the passes, so the second opening works from the
  // stored catalogue and has to filter it in the same way.
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    PurchaseStub::seen.clear();
    ChangeLocationArgs args;
    args.shared = true;
    args.proceedAtOnce = true;
    // Asks for a city that is sold, but not as a shared VPN. The page stays in the requested
    // country and takes Berlin, the first city there that does sell one.
    args.exitCountry = "de";
    args.exitCity = "Frankfurt";
    auto page = open(args);
    ASSERT_TRUE(until([&] { return !PurchaseStub::seen.empty(); }));
    EXPECT_EQ(PurchaseStub::seen[0].cityId, "berlin");
    // The page's list, as it hands it on: Germany with Berlin alone.
    ASSERT_TRUE(PurchaseStub::seen[0].countries);
    ASSERT_EQ(PurchaseStub::seen[0].countries->size(), 1u);
    EXPECT_EQ(PurchaseStub::seen[0].countries->front().id, "de");
    EXPECT_EQ(PurchaseStub::seen[0].countries->front().packages.size(), 1u);
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }

  // Drops the cached catalogue; otherwise the page would open on the earlier one, where Berlin
  // still sells a shared VPN.
  PackageListApi::resetForTest();
  catalogue[1]["packages"] = json::array({changeOrdersPackage("de-1", "Frankfurt", false)});
  backend->on("GET", "/packages/full-list", FakeResponse::success(catalogue));
  PurchaseStub::seen.clear();
  ChangeLocationArgs args;
  args.shared = true;
  args.proceedAtOnce = true;
  auto page = open(args);
  // proceedAtOnce is set here as well, but with no place to select there is nothing to go on with,
  // so the page stops at the message.
  ASSERT_TRUE(until([&] { return tester->exists(byText(tr("shared_no_locations"))); }));
  EXPECT_TRUE(PurchaseStub::seen.empty());
  completeRoute(*tester, kChangeLocationPageRoute);
  tester->pumpAndSettle();
}

// The order's own package, de-2 in Berlin, is the first place, and `locations` holds those that
// follow it. "gone" in "xx" is in no catalogue here, so three stored places come back as two.
PendingOrder twoPlaceOrder() {
  PendingOrder order;
  order.invoiceId = "inv-7";
  order.packageId = "de-2";
  order.groupId = "de";
  order.subscription = true;
  order.quantity = 2;
  order.termMonths = 12;
  order.locations = {{std::string("amsterdam"), "nl"}, {std::string("gone"), "xx"}};
  return order;
}

// The two-place order resumed with its home-direct split: one rule to a listed exit, one not.
PendingOrder homeDirectOrder() {
  PendingOrder order = twoPlaceOrder();
  PendingOrderSplit split;
  split.homeDirect = true;
  split.homeCountryName = "Russia";
  // The first rule has a readable name and an exit the catalogue lists. The second has neither, so
  // it is shown by its code "cn" and without an exit name.
  split.rules = {{"ru", "Russia", "us-1", ""}, {"cn", "", "zz-9", ""}};
  order.split = split;
  return order;
}

// Ordering the plan asks for the services once; restoring asks only when the split names one.
TEST_F(ChangeOrdersTest, AResumedOrderOfExitPackagesComesBackAsAPlanWithoutAServicesRequest) {
  for (bool namesEntryService : {false, true}) {
    SCOPED_TRACE(namesEntryService);
    PurchaseStub::seen.clear();
    IntentStub::sent.clear();
    backend->clearRequests();
    personalSlots(slots(0, 0));
    PendingOrder order = homeDirectOrder();
    // The account has no active services, so "77" matches nothing. It costs one more services
    // request (two instead of one) and leaves the restored route as it was.
    if (namesEntryService) order.split->entryServiceId = "77";
    ChangeLocationArgs args;
    args.pendingOrder = order;
    auto page = open(args);
    ASSERT_TRUE(until([&] { return !PurchaseStub::seen.empty(); }));
    EXPECT_EQ(services(), namesEntryService ? 2u : 1u);
    // The resumed order went on by itself: two places, the order's term and its summary.
    const auto& in = PurchaseStub::seen[0];
    EXPECT_EQ(in.package.id, "de-2");
    EXPECT_EQ(in.quantity, 2);
    EXPECT_EQ(in.termMonths, 12);
    ASSERT_EQ(in.locations.size(), 2u);
    // Index 0 is the order's own package; the places from the order's `locations` follow in their
    // stored order.
    EXPECT_EQ(in.locations[1].cityId, std::optional<std::string>("amsterdam"));
    EXPECT_EQ(in.selectedLocationLabel, "Germany · Berlin → Netherlands · Amsterdam");
    ASSERT_TRUE(in.pendingOrder.has_value());
    // Its cities were [berlin, amsterdam, gone]: the places found differ, so the route changed
    // and the plan's own split is sent: the rule whose exit is in the catalogue, home direct.
    EXPECT_FALSE(in.routeUnchanged);
    ASSERT_EQ(IntentStub::sent.size(), 1u);
    const SplitIntentRequest& intent = IntentStub::sent[0];
    EXPECT_TRUE(intent.homeDirect);
    EXPECT_EQ(intent.entryPackageId, std::optional<std::string>("de-2"));
    EXPECT_EQ(intent.exitPackageId, std::optional<std::string>("nl-1"));
    // us-1 is neither picked nor owned: no rule.
    EXPECT_TRUE(intent.rules.empty());
    ASSERT_TRUE(in.pendingSummary.has_value());
    EXPECT_EQ(in.pendingSummary->invoiceId, "inv-7");
    EXPECT_EQ(in.pendingSummary->locations.size(), 2u);
    // The stored split belongs to the old route, so its lines are left out of the summary once the
    // route has changed.
    EXPECT_TRUE(in.pendingSummary->splitLines.empty());
    EXPECT_TRUE(in.initialHomeDirect);
    // While this is set, a new order replaces the unpaid one. Closing the page has to clear it, or
    // a later, unrelated order would be tied to inv-7.
    EXPECT_EQ(OrderApi::replacingInvoiceId(), std::optional<std::string>("inv-7"));
    EXPECT_EQ(tester->textOf(byKey(Key("change-location-button"))), "ORDER 2 LOCATIONS");
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
    EXPECT_EQ(OrderApi::replacingInvoiceId(), std::nullopt);
  }
}

// An exit is named by its package's city, or by its country when no city name is readable.
TEST_F(ChangeOrdersTest, AResumedOrderWithAnUnchangedRouteCarriesItsSplitLines) {
  for (bool blankCity : {false, true}) {
    SCOPED_TRACE(blankCity);
    PurchaseStub::seen.clear();
    json catalogue = changeOrdersCatalogue();
    // A name made of a single space counts as unreadable, so the exit is named by its country.
    if (blankCity)
      catalogue[2]["packages"][0]["city_names"] = json::array({{{"lang", "en"}, {"name", " "}}});
    backend->on("GET", "/packages/full-list", FakeResponse::success(catalogue));
    // Needed in each pass: the second has a changed catalogue, which a cached copy would hide.
    PackageListApi::resetForTest();
    personalSlots(slots(0, 0));
    PendingOrder order = homeDirectOrder();
    // Both places are on sale, so the cities found, [berlin, amsterdam], equal the stored ones and
    // the route counts as unchanged.
    order.locations = {{std::string("amsterdam"), "nl"}};
    ChangeLocationArgs args;
    args.pendingOrder = order;
    auto page = open(args);
    ASSERT_TRUE(until([&] { return !PurchaseStub::seen.empty(); }));
    EXPECT_TRUE(IntentStub::sent.empty());
    const auto& in = PurchaseStub::seen[0];
    EXPECT_TRUE(in.routeUnchanged);
    // The kept server split is not committed again.
    EXPECT_TRUE(in.onHomeDirectCommit == nullptr);
    ASSERT_TRUE(in.pendingSummary.has_value());
    const std::string exit = blankCity ? "United States" : "New-York";
    // One line for home direct, then one per rule in the stored order. The "cn" rule gets the
    // wording without an exit because zz-9 is not in the catalogue.
    EXPECT_EQ(in.pendingSummary->splitLines,
              (std::vector<std::string>{trArgs("pending_order_split_direct", {"Russia"}),
                                        trArgs("pending_order_split_rule", {"Russia", exit}),
                                        trArgs("pending_order_split_rule_own", {"cn"})}));
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
}

TEST_F(ChangeOrdersTest,
       AResumedSinglePlaceKeepsItsQuantityOnlyForASubscriptionAndSendsHomeDirect) {
  for (bool subscription : {true, false}) {
    SCOPED_TRACE(subscription);
    PurchaseStub::seen.clear();
    IntentStub::sent.clear();
    personalSlots(slots(0, 0));
    PendingOrder order = twoPlaceOrder();
    // Only Berlin is left, so this goes through the single-place path, where a new order would
    // hand over no quantity.
    order.locations.clear();
    order.subscription = subscription;
    order.quantity = 3;
    PendingOrderSplit split;
    split.homeDirect = true;
    split.entryPackageId = "de-2";
    order.split = split;
    ChangeLocationArgs args;
    args.pendingOrder = order;
    auto page = open(args);
    ASSERT_TRUE(until([&] { return !PurchaseStub::seen.empty(); }));
    // Three is the subscription's number of slots and is kept. For an order that is not a
    // subscription the same stored number is dropped.
    EXPECT_EQ(PurchaseStub::seen[0].quantity, subscription ? std::optional<int>(3) : std::nullopt);
    EXPECT_TRUE(PurchaseStub::seen[0].initialHomeDirect);
    // The split has already been sent by the time the purchase page opens, and just once.
    ASSERT_EQ(IntentStub::sent.size(), 1u);
    EXPECT_TRUE(IntentStub::sent[0].homeDirect);
    EXPECT_EQ(IntentStub::sent[0].entryPackageId, std::optional<std::string>("de-2"));
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
}

TEST_F(ChangeOrdersTest, AResumedOrderWhosePlaceIsGoneIsNotResumed) {
  PendingOrder order = twoPlaceOrder();
  // Only the first place is missing; Amsterdam is still on sale. The order is given up all the
  // same, unlike a missing later place, which is merely left out.
  order.packageId = "xx-1";
  ChangeLocationArgs args;
  args.pendingOrder = order;
  auto page = open(args);
  ASSERT_TRUE(until([&] { return shown("change-location-error"); }));
  EXPECT_EQ(tester->textOf(byKey(Key("change-location-error"))), tr("pending_order_location_gone"));
  EXPECT_TRUE(PurchaseStub::seen.empty());
  // Nothing was resumed, so the unpaid invoice must not be marked as being replaced.
  EXPECT_EQ(OrderApi::replacingInvoiceId(), std::nullopt);
}

// One service in two catalogue cities: the entry it names is the first of them in the catalogue.
TEST_F(ChangeOrdersTest, AResumedEntryServiceNamesItsFirstPackageInCatalogueOrder) {
  json catalogue = changeOrdersCatalogue();
  // Berlin now stands before Frankfurt, while the service below lists Frankfurt first. The
  // expected Berlin can therefore come only from catalogue order.
  catalogue[1]["packages"] = json::array(
      {changeOrdersPackage("de-2", "Berlin"), changeOrdersPackage("de-1", "Frankfurt")});
  backend->on("GET", "/packages/full-list", FakeResponse::success(catalogue));
  const json cities =
      json::array({{{"lang", "en"}, {"name", "Frankfurt"}}, {{"lang", "en"}, {"name", "Berlin"}}});
  backend->on("GET", "/services/active",
              FakeResponse::success(json::array(
                  {{{"id", "77"}, {"flag", "de"}, {"access", "owner"}, {"city_names", cities}}})));
  personalSlots(slots(0, 0));
  PendingOrder order = twoPlaceOrder();
  order.packageId = "nl-1";
  order.groupId = "nl";
  order.locations = {{std::string("new-york"), "us"}};
  PendingOrderSplit split;
  split.entryServiceId = "77";
  order.split = split;
  ChangeLocationArgs args;
  args.pendingOrder = order;
  auto page = open(args);
  ASSERT_TRUE(until([&] { return !PurchaseStub::seen.empty(); }));
  // The entry service goes in front of the order's own package, so an order with two stored places
  // resumes as a route of three.
  EXPECT_EQ(PurchaseStub::seen[0].selectedLocationLabel,
            "Germany · Berlin → Netherlands · Amsterdam → United States · New-York");
}

// Three places resumed: the plan goes into free slots or, with too few, to the purchase page.
TEST_F(ChangeOrdersTest, APlanOfThreeGoesIntoFreeSlotsOnlyWhenTheyCoverEveryPick) {
  PendingOrder order = twoPlaceOrder();
  order.locations = {{std::string("amsterdam"), "nl"}, {std::string("new-york"), "us"}};
  struct Case {
    json answer;
    bool dialog;
    std::optional<int64_t> upgrade;
    bool ordersFail = false;
  };
  // Three picks need three free slots: 3 free is enough, 2 is not. With none free, the upgrade
  // again depends on the total: 17 plus 3 makes 20 and is offered, 18 plus 3 makes 21 and is not.
  // The last case repeats the first with orders that fail.
  for (const auto& c :
       {Case{slots(3, 3), true, std::nullopt}, Case{slots(5, 2), false, std::nullopt},
        Case{slots(17, 0), false, 17}, Case{slots(18, 0), false, std::nullopt},
        Case{slots(3, 3), true, std::nullopt, true}}) {
    SCOPED_TRACE(c.answer.dump() + (c.ordersFail ? " failing" : ""));
    PurchaseStub::seen.clear();
    backend->clearRequests();
    personalSlots(c.answer);
    // An answer without an invoice id orders nothing; the purchase page follows.
    slotOrders(c.ordersFail
                   ? FakeResponse::success({{"service_id", "1490"}})
                   : FakeResponse::success({{"invoice_id", "2002"}, {"service_id", "1490"}}));
    ChangeLocationArgs args;
    args.pendingOrder = order;
    auto page = open(args);
    ASSERT_TRUE(until([&] { return shown("confirm-dialog-yes") || !PurchaseStub::seen.empty(); }));
    EXPECT_EQ(shown("confirm-dialog-yes"), c.dialog);
    if (c.dialog && c.ordersFail) {
      tap("confirm-dialog-yes");
      ASSERT_TRUE(until([&] { return !PurchaseStub::seen.empty(); }));
      // All three places are tried even though each answer lacks an invoice id; a failure does not
      // stop the ones after it.
      EXPECT_EQ(orders(), 3u);
      // Nothing was ordered, so the purchase page is asked for all three places again.
      EXPECT_EQ(PurchaseStub::seen[0].quantity, 3);
      EXPECT_FALSE(page.done());
      completeRoute(*tester, kChangeLocationPageRoute);
      tester->pumpAndSettle();
      continue;
    }
    if (c.dialog) {
      tap("confirm-dialog-yes");
      ASSERT_TRUE(until([&] { return page.done(); }));
      EXPECT_EQ(orders(), 3u);
      ASSERT_TRUE(page.done());
      EXPECT_EQ(std::any_cast<bool>(page.get()), true);
      // Every pick went into a slot, so nothing remains planned. The page has closed itself, which
      // is why this branch goes on without completing the route.
      EXPECT_TRUE(plan().empty());
      EXPECT_TRUE(PurchaseStub::seen.empty());
      continue;
    }
    // The picks after the first stay planned while the purchase page is open.
    EXPECT_EQ(plan(), (std::vector<PlannedLocation>{{"nl", "amsterdam"}, {"us", "new-york"}}));
    ASSERT_EQ(PurchaseStub::seen.size(), 1u);
    EXPECT_EQ(PurchaseStub::seen[0].quantity, 3);
    EXPECT_EQ(PurchaseStub::seen[0].initialUpgradeFromQuantity, c.upgrade);
    EXPECT_EQ(PurchaseStub::seen[0].selectedRoute.size(), 3u);
    EXPECT_EQ(orders(), 0u);
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
}

TEST_F(ChangeOrdersTest, APurchasedPlanOrdersWhatIsStillPlannedIntoFreeSlotsThenCloses) {
  personalSlots(slots(1, 0));
  slotOrders(FakeResponse::success({{"invoice_id", "2002"}, {"service_id", "1490"}}));
  // clearsPlan stays false, so the stub reports a purchase but leaves the plan alone.
  PurchaseStub::answer = true;
  PendingOrder order = twoPlaceOrder();
  order.locations = {{std::string("amsterdam"), "nl"}};
  ChangeLocationArgs args;
  args.pendingOrder = order;
  auto page = open(args);
  // The stand-in left the plan as it was ([nl]): that place is ordered into a slot.
  ASSERT_TRUE(until([&] { return page.done(); }));
  ASSERT_EQ(PurchaseStub::seen.size(), 1u);
  // No slot was free when the page opened, yet after the purchase the remaining place goes
  // straight into a slot, with no dialog to confirm.
  EXPECT_EQ(orders(), 1u);
  ASSERT_TRUE(page.done());
  EXPECT_TRUE(plan().empty());
}

// The free entry: with a package selected it opens the purchase page on its free tab; with
// nothing selected the free page, whose true closes this page with true.
TEST_F(ChangeOrdersTest, TheFreeEntryOpensTheFreeTabOrTheFreePage) {
  personalSlots(slots(0, 0));
  ChangeLocationArgs args;
  args.showFreeEntry = true;
  args.freeEntryPlacement = "top";
  {
    auto page = open(args);
    settle(2);
    tap("checkout-free-activation");
    ASSERT_EQ(PurchaseStub::seen.size(), 1u);
    EXPECT_TRUE(PurchaseStub::seen[0].initialFreeTab);
    EXPECT_TRUE(PurchaseStub::seen[0].showFreeEntry);
    completeRoute(*tester, kChangeLocationPageRoute);
    tester->pumpAndSettle();
  }
  json unrecommended = changeOrdersCatalogue();
  // With no recommended country and no stored plan there is nothing to preselect, which is what
  // sends the free entry to its own page. The cached catalogue has to go as well, or Frankfurt
  // would still be selected.
  unrecommended[1]["recommended"] = false;
  backend->on("GET", "/packages/full-list", FakeResponse::success(unrecommended));
  PackageListApi::resetForTest();
  backend->clearRequests();
  auto page = open(args);
  settle(2);
  EXPECT_FALSE(shown("selected-city"));
  tap("checkout-free-activation");
  // Plays the free page closing with true, and checks that it was open at all.
  ASSERT_TRUE(completeRoute(*tester, kFreeVpnRoute, std::any(true)));
  tester->pumpAndSettle();
  ASSERT_TRUE(page.done());
  EXPECT_EQ(std::any_cast<bool>(page.get()), true);
}

TEST(ChangeOrdersRules, PickSharedLocationNormalisesAndFallsBack) {
  auto countries = readVpnCountries(RecordJson(json::array({
      {{"id", "nl"},
       {"flag", "nl"},
       {"recommended", true},
       {"packages", json::array({changeOrdersPackage("nl-1", "Amsterdam", false)})}},
      {{"id", "de"},
       {"flag", " DE "},
       {"packages",
        {changeOrdersPackage("de-1", "Berlin"), changeOrdersPackage("de-2", "Frankfurt am Main")}}},
      {{"id", "fr"},
       {"flag", "fr"},
       {"recommended", true},
       {"packages", json::array({changeOrdersPackage("fr-1", "Paris")})}},
  })));
  struct Case {
    std::optional<std::string> city, code;
    bool onSale;
    std::string expected;
  };
  // Case by case: the city is trimmed, lower-cased and its inner spaces reduced to one, and the
  // code "DE" matches the flag " DE "; an unknown city gives the country's first, berlin; an
  // unknown country gives a recommended one. With onSale that skips nl, which sells no shared VPN,
  // and lands on paris; without it nl comes first, so amsterdam.
  for (const auto& c :
       {Case{" Frankfurt  am Main ", "DE", true, "frankfurt am main"},
        Case{"nowhere", "de", true, "berlin"}, Case{std::nullopt, "zz", true, "paris"},
        Case{std::nullopt, "zz", false, "amsterdam"}}) {
    auto found = pickSharedLocation(countries, c.city, c.code, c.onSale);
    ASSERT_TRUE(found.has_value()) << c.expected;
    EXPECT_EQ(found->city.cityId, c.expected);
  }
  // Germany and France. Netherlands drops out because its only package has no shared price.
  EXPECT_EQ(sharedSlotCountries(countries).size(), 2u);
  EXPECT_FALSE(pickSharedLocation({}, std::nullopt, "de", true).has_value());
}

TEST(ChangeOrdersRules, PricingDurationMonths) {
  struct Case {
    std::string term, period;
    int months;
  };
  // The number and unit may stand in either field, in any letter case: "Monthly 3 months" gives 3,
  // and "plan" with "1 year" gives 12. Years count twelve months each, so " 2 " with "Years" is
  // 24. An unknown unit such as "mo" or "week" gives 0, and a number too large for an int is held
  // at 100000 instead of overflowing.
  for (const auto& c :
       {Case{"1", "month", 1}, Case{" 2 ", "Years", 24}, Case{"12", "mo", 0},
        Case{"Monthly 3 months", "", 3}, Case{"plan", "1 year", 12}, Case{"0", "month", 0},
        Case{"99999999999999", "month", 100000}, Case{"1", "Year", 12}, Case{"", "6 Months", 6},
        Case{"Plan", "1 YEAR", 12}, Case{"3 MONTHS", "", 3}, Case{"plan", "week", 0}}) {
    Pricing p;
    p.term = c.term;
    p.period = c.period;
    EXPECT_EQ(pricingDurationMonths(p), c.months) << c.term << "|" << c.period;
  }
}

}  // namespace
}  // namespace quelvo

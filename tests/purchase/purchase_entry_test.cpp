// The purchase page selling a paired exit's domestic entry: the order names the exit and the
// shared tier, the code it opens with is quoted and sent, one entry is bought at a time, and
// auto-renewal is offered only by an entry contract of 2 or more.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake/fake_platform.h"
#include "fakes/pair_entry_routes.h"
#include "features/pair_entry/pair_entry_watch.h"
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

using fakes::FakeResponse;
using nlohmann::json;

// SetUp mounts a navigator with one empty route whose builder leaves its context in home. open()
// starts the purchase page from that context, and the tests then tap widgets by key and read what
// the page sent to the fake backend.
class PurchaseEntryTest : public AccountCallsTest {
 protected:
  void SetUp() override {
    AccountCallsTest::SetUp();
    Prefs::resetForTest();
    InviteAfterPayment::resetForTest();
    PairEntryWatch::resetForTest();
    backend->on("GET", "/account/info",
                FakeResponse::success({{"email", "a@b.cd"}, {"checkout_country", "DE"}}));
    // The amounts must agree with each other and with entryInputs: its price of 149 is 14900 minor
    // units, and 14900 less 7400 leaves the 7500 total.
    backend->on("POST", "/orders/quote",
                FakeResponse::success({{"quote_id", "q-7"},
                                       {"code", "ENTRY50"},
                                       {"currency", "RUB"},
                                       {"original_minor", 14900},
                                       {"discount_minor", 7400},
                                       {"total_minor", 7500},
                                       {"next_minor", 14900},
                                       {"term_months", 1}}));
    // An unpaid answer with a payment URL brings the page to its waiting view. It carries no
    // cash_amount, and the first test still expects that view to appear.
    backend->on("POST", "/orders/create",
                FakeResponse::success({{"paid", false},
                                       {"invoice_id", "3001"},
                                       {"service_id", "31"},
                                       {"payment_url", "https://pay.example/3001"}}));
    tester = std::make_unique<WidgetTester>(&clock);
    tester->setSize({480, 1400});
    tester->pumpWidget(Navigator({.routes = {{"/",
                                              [this](BuildContext&, const RouteSettings&) {
                                                return Builder([this](BuildContext& c) {
                                                  // The pointer is good only while this tree is
                                                  // mounted, so open() must run after SetUp has pumped
                                                  // it and before TearDown replaces it.
                                                  home = &c;
                                                  return SizedBox(1, 1);
                                                });
                                              }}},
                                  .root = true}));
    tester->pump();
  }
  void TearDown() override {
    // Swapping in an empty box unmounts the page while the singletons it may use are still as the
    // test left them; the resets come after.
    tester->pumpWidget(SizedBox(0, 0));
    // The tester was given the address of the clock, so it goes before the base fixture tears
    // down.
    tester.reset();
    PairEntryWatch::resetForTest();
    InviteAfterPayment::resetForTest();
    AccountCallsTest::TearDown();
  }
  // Takes the sample options of exit 12, changes only order_contract and puts them in the watch
  // singleton. Both tests call it before opening the page, so the contract is already held when
  // the page builds.
  void holdContract(int contract) {
    json body = fakes::pairEntrySampleOptions(12, "");
    body["order_contract"] = contract;
    PairEntryWatch::instance().put(*EntryOptions::fromJson(body));
  }
  // What the choice page hands over for its shared option.
  static SubscriptionPageInputs entryInputs() {
    SubscriptionPageInputs in;
    in.package = VpnPackage::fromJson(
        RecordJson(json{{"id", "RU"},
                        {"location", ""},
                        {"names", json::array({{{"lang", "en"}, {"name", "Russia"}}})},
                        {"pricing", json::array({{{"id", "pe-shared-month"},
                                                  {"price", "149"},
                                                  {"currency", "RUB"},
                                                  {"term", "1"},
                                                  {"period", "month"}}})}}));
    in.countryId = "RU";
    in.termMonths = 1;
    in.initialSharedTab = true;
    // The same exit as in holdContract; the order must name it as entry_for_exit.
    in.entryForExit = 12;
    in.promoCode = "ENTRY50";
    return in;
  }
  // The task finishes when the page closes, so a test holds it while it works on the open page.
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

  fake::FakePlatform platform;
  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
};

TEST_F(PurchaseEntryTest, TheOrderNamesTheExitTheSharedTierAndTheQuotedCode) {
  holdContract(1);
  auto page = open(entryInputs());
  // The quote arrives through the main loop, so each check pumps a frame before it looks for the
  // applied code.
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return shown("promo-applied");
  }));
  EXPECT_FALSE(shown("purchase-quantity")) << "one entry per exit";
  // The old contract renews no entry: the auto-renewal tab is locked.
  tap("web-tab-subscribe");
  tap("purchase-pay");
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return shown("purchase-awaiting");
  }));
  const auto orders = backend->requests("POST", "/orders/create");
  ASSERT_EQ(orders.size(), 1u);
  const json sent = orders[0].json();
  // The fallback 0 makes a missing key fail the comparison just as a wrong exit does.
  EXPECT_EQ(sent.value("entry_for_exit", 0), 12) << orders[0].body;
  EXPECT_EQ(sent.value("vpn_tier", ""), "shared") << orders[0].body;
  EXPECT_EQ(sent.value("promo_code", ""), "ENTRY50");
  EXPECT_EQ(sent.value("pricing_id", ""), "pe-shared-month");
  // The tap on the renewal tab had no effect under contract 1, so the order goes out as a one-time
  // purchase, without the key at all.
  EXPECT_FALSE(sent.contains("subscribe")) << orders[0].body;
}

TEST_F(PurchaseEntryTest, AnEntryContractOfTwoRenewsTheEntryWithItsExit) {
  holdContract(2);
  SubscriptionPageInputs in = entryInputs();
  // With no code to open with, the order must leave promo_code out rather than send it empty,
  // which the contains check below tells apart.
  in.promoCode.reset();
  auto page = open(std::move(in));
  tap("web-tab-subscribe");
  tap("purchase-pay");
  // Waiting for the request itself is enough here, and it guarantees that element 0 exists when
  // the body is read.
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return !backend->requests("POST", "/orders/create").empty();
  }));
  const json sent = backend->requests("POST", "/orders/create")[0].json();
  EXPECT_EQ(sent.value("subscribe", false), true) << sent.dump();
  EXPECT_FALSE(sent.contains("promo_code"));
  EXPECT_EQ(sent.value("entry_for_exit", 0), 12);
}

}  // namespace
}  // namespace quelvo::testing

/*
 * Checks how a remembered checkout, the breadcrumb, is weighed against the account's active
 * services and its pending orders. Resolving drops a breadcrumb whose service is active or has no
 * order in a known list, and then the first pending order answers. Otherwise the breadcrumb
 * answers itself, taking the location from its matching order if there is one. The fixture saves
 * and loads breadcrumbs under the scope captured at sign-in, and the fake backend supplies the
 * orders. The plain tests at the end cover price text, trials and the stored JSON without any
 * backend.
 */
#include <nlohmann/json.hpp>

#include "foundation/json_util.h"
#include "reminder_fixture.h"
#include "services/notifications/pending_checkout_resolver.h"

namespace quelvo::testing {
namespace {

using nlohmann::json;

class PendingCheckoutTest : public ReminderTest {
 protected:
  void SetUp() override {
    ReminderTest::SetUp();
    signIn("acc-1");
    // Captured after the sign-in, so the scope belongs to acc-1.
    scope = ReminderAccount::capture();
  }
  void remember(CheckoutBreadcrumb crumb) { await(CheckoutBreadcrumbStore::save(crumb, scope)); }
  std::optional<CheckoutBreadcrumb> remembered() {
    return await(CheckoutBreadcrumbStore::load(scope));
  }
  // No active services by default, meaning that nothing counts as paid.
  std::optional<ResolvedCheckout> resolve(ActiveServiceList services = {}) {
    return await(PendingCheckoutResolver::resolve(std::move(services)));
  }

  ReminderAccountScope scope;
  // Price and currency are kept apart here, so "12.5 EUR" in a result shows that the two were
  // joined.
  const CheckoutBreadcrumb web{.startedAt = parseLenientDate("2026-01-01T00:00:00Z")->time,
                               .kind = "web",
                               .serviceId = "12",
                               .price = "12.5",
                               .currency = "EUR"};
};

// Amount, currency and billing time are the same for each order and differ from those in web, so
// "5 USD" in a result points to an order and "12.5 EUR" to the breadcrumb.
json order(const std::string& serviceId, const std::string& location) {
  return {{"invoice_id", "inv-" + serviceId},
          {"service_id", serviceId},
          {"amount", "5"},
          {"currency", "USD"},
          {"location", location},
          {"date_billed", "2025-12-30 10:00:00"}};
}

TEST_F(PendingCheckoutTest, APaidServiceRemovesTheBreadcrumbAndTheFirstRemainingOrderAnswers) {
  remember(web);
  data->orders = json::array({order("30", "Oslo"), order("31", "Rome")});
  // Service 12 is active, so the checkout for it is over. Orders 30 and 31 remain, and the first
  // in the list, Oslo, answers with its own price and time.
  const auto resolved = resolve({reminderService({{"id", "12"}})});
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->location, "Oslo");
  EXPECT_EQ(resolved->price, std::optional<std::string>("5 USD"));
  EXPECT_FALSE(resolved->trial);
  // The billing time carries no zone and is read as UTC.
  EXPECT_EQ(isoUtc(resolved->startedAt), "2025-12-30T10:00:00.000Z");
  EXPECT_EQ(remembered(), std::nullopt);
}

TEST_F(PendingCheckoutTest, KnownOrdersWithoutOneForItsServiceRemoveIt) {
  remember(web);
  // An empty list that did arrive counts as knowledge: service 12 has no order, so the breadcrumb
  // goes.
  EXPECT_EQ(resolve(), std::nullopt) << "no orders at all";
  EXPECT_EQ(remembered(), std::nullopt);

  remember(web);
  data->orders = json::array({order("30", "Oslo")});
  const auto resolved = resolve();
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->location, "Oslo") << "the first order answers instead";
  EXPECT_EQ(remembered(), std::nullopt);
}

TEST_F(PendingCheckoutTest, AnOpenCheckoutKeepsAnsweringWithItsOwnPrice) {
  remember(web);
  // The matching order is second on purpose, so picking the first would give Oslo. Berlin comes
  // from the order, while price and start time stay those of the breadcrumb.
  data->orders = json::array({order("30", "Oslo"), order("12", "Berlin")});
  auto resolved = resolve();
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->location, "Berlin") << "its own order";
  EXPECT_EQ(resolved->price, std::optional<std::string>("12.5 EUR"));
  EXPECT_EQ(resolved->startedAt, web.startedAt);

  data->ordersDown = true;  // the backend down: it keeps answering, without location
  resolved = resolve();
  ASSERT_TRUE(resolved.has_value());
  EXPECT_EQ(resolved->location, "");
  // A failed request says nothing about the orders, so the breadcrumb must survive it. Treating
  // the failure as an empty list would delete a checkout that is still open.
  EXPECT_EQ(remembered(), std::optional(web));

  data->ordersDown = false;  // without a service id it stays until the purchase ends
  // Without a service id there is nothing to match, so neither the active service 30 nor its order
  // can end this checkout.
  CheckoutBreadcrumb bare = web;
  bare.serviceId.reset();
  remember(bare);
  data->orders = json::array({order("30", "Oslo")});
  EXPECT_TRUE(resolve({reminderService({{"id", "30"}})}).has_value());
  EXPECT_EQ(remembered(), std::optional(bare));
}

TEST_F(PendingCheckoutTest, SignedOutResolveAnswersNothingAndTouchesNothing) {
  remember(web);
  signOut();
  EXPECT_EQ(resolve(), std::nullopt);
  // No order request goes out either, as there is no account to ask for.
  EXPECT_TRUE(backend->requests("/orders/pending").empty());
  signIn("acc-1");
  // Loaded under a newly captured scope: the same owner finds the breadcrumb untouched after
  // signing out and in again.
  EXPECT_EQ(await(CheckoutBreadcrumbStore::load(ReminderAccount::capture())), std::optional(web));
}

TEST(CheckoutBreadcrumbPrice, ABareAmountGetsItsCurrencyAndOtherPricesStay) {
  struct Case {
    std::optional<std::string> price, currency;
    const char* orderAmount;
    std::optional<std::string> expected;
  };
  // Each row holds price, currency, order amount and expected text. " 1 299,00 " is trimmed at the
  // ends but keeps its inner space before RUB is added. A price that already has a code or sign
  // stays as it is. With no price the order's 7 is used with the order's own USD, not the
  // breadcrumb's EUR. A blank price with no order amount gives nothing.
  const Case cases[] = {
      {"12.5", "EUR", "", "12.5 EUR"},           {"12.50 EUR", "EUR", "", "12.50 EUR"},
      {"\u20AC12.50", "EUR", "", "\u20AC12.50"}, {" 1 299,00 ", "RUB", "", "1 299,00 RUB"},
      {"9.99", std::nullopt, "", "9.99"},        {std::nullopt, "EUR", "7", "7 USD"},
      {"  ", std::nullopt, "", std::nullopt},
  };
  for (const Case& c : cases) {
    CheckoutBreadcrumb crumb{.price = c.price, .currency = c.currency};
    PendingOrder matching;
    matching.amount = c.orderAmount;
    matching.currency = "USD";
    EXPECT_EQ(checkoutBreadcrumbPrice(crumb, &matching), c.expected) << c.price.value_or("-");
  }
}

TEST(ResolvedCheckoutForms, ATrialCarriesNoPriceIntoThePlanButShowsIt) {
  // For display, " 4.99000 USD " loses its outer spaces and the extra zeros and becomes "4.99
  // USD". The planner gets the trial flag and no price.
  const ResolvedCheckout trial{.price = " 4.99000 USD ", .trial = true};
  EXPECT_EQ(trial.forPlanner().price, std::nullopt);
  EXPECT_TRUE(trial.forPlanner().freeTrial);
  EXPECT_EQ(trial.displayPrice(), std::optional<std::string>("4.99 USD"));
  // A price made of spaces counts as none.
  EXPECT_EQ((ResolvedCheckout{.price = "  "}).displayPrice(), std::nullopt);
  EXPECT_EQ((ResolvedCheckout{.price = "3 EUR"}).forPlanner().price,
            std::optional<std::string>("3 EUR"));
}

TEST(CheckoutBreadcrumbJson, OptionalFieldsAppearOnlyWhenPresentAndReadBack) {
  CheckoutBreadcrumb crumb{.kind = "web", .serviceId = "12"};
  const auto written = crumb.toJson();
  // Compared as text, so the order of the keys is checked too. Price and currency are unset and
  // leave no key behind, and the unset start time is written as the epoch.
  EXPECT_EQ(written.dump(),
            R"({"started_at":"1970-01-01T00:00:00.000Z","kind":"web","service_id":"12",)"
            R"("free_trial":false})");
  EXPECT_EQ(CheckoutBreadcrumb::fromJson(json::parse(written.dump())), std::optional(crumb));

  // A missing kind becomes "store", the text "true" does not set the trial flag, and the number
  // 12.5 is read as the text "12.5".
  const auto defaults = CheckoutBreadcrumb::fromJson(
      json{{"started_at", "2026-01-01T00:00:00Z"}, {"free_trial", "true"}, {"price", 12.5}});
  ASSERT_TRUE(defaults.has_value());
  EXPECT_EQ(defaults->kind, "store");
  EXPECT_FALSE(defaults->freeTrial) << "only the JSON value true counts";
  EXPECT_EQ(defaults->price, std::optional<std::string>("12.5"));
  // A start time that cannot be parsed discards the whole breadcrumb.
  EXPECT_EQ(CheckoutBreadcrumb::fromJson(json{{"started_at", "soon"}}), std::nullopt);
  EXPECT_EQ(checkoutBreadcrumbFromStored(R"({"owner":"acc-2","checkout":{}})", "acc-1"),
            std::nullopt);
  // Broken JSON gives nothing and does not throw, so a damaged record reads like an absent one.
  EXPECT_EQ(checkoutBreadcrumbFromStored("[1,", "acc-1"), std::nullopt);
}

}  // namespace
}  // namespace quelvo::testing

// A paid entry from the choice page: the purchase page (a stand-in here) is given the option's
// package, group, city, term, tab, exit and promotion; its true closes the choice with true, its
// false leaves the choice open; the presets of an option without an order.
#include <gtest/gtest.h>

#include "features/pair_entry/entry_choice_page.h"
#include "localization/translations.h"
#include "pages/purchase/subscription_page.h"
#include "pair_entry/pair_entry_backend.h"
#include "testing/widget_tester.h"
#include "utils/my_navigator.h"
#include "widgets/basic.h"
#include "widgets/builders.h"
#include "widgets/navigator.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Takes the place of the purchase page: it records what it was given and answers at once, without
// showing a page. Its state is static and outlives a test, so SetUp has to reset it.
struct PairEntryPurchaseStub {
  // Another open may reallocate the vector, so a reference to an earlier entry must not be read
  // after the next purchase.
  static inline std::vector<SubscriptionPageInputs> seen;
  // Read when the stub runs, so it has to be set before the tap on the pay button.
  static inline bool answer = false;
  static Task<bool> open(BuildContext*, SubscriptionPageInputs in) {
    seen.push_back(std::move(in));
    co_return answer;
  }
};

class PairEntryPaidTest : public PairEntryBackendTest {
 protected:
  void SetUp() override {
    PairEntryBackendTest::SetUp();
    PairEntryPurchaseStub::seen.clear();
    PairEntryPurchaseStub::answer = false;
    // Replaced before any page is shown, so a tap on pay reaches the stub.
    subscriptionPageSeams().open.replace(PairEntryPurchaseStub::open);
    // The tester shares the fixture's fake clock, so animations and backend replies advance on the
    // same time.
    tester = std::make_unique<WidgetTester>(&clock);
    // The Builder supplies a context below the Navigator, which open needs to push the choice page
    // from.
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
    // Pumping an empty box takes the pages down while the tester, the seam and the backend still
    // exist; each of them is released after that.
    tester->pumpWidget(SizedBox(0, 0));
    tester.reset();
    subscriptionPageSeams().open.replace(nullptr);
    PairEntryBackendTest::TearDown();
  }
  // Returns with the choice page settled and still open. The task ends when the page closes and
  // then holds the value it closed with.
  Task<std::optional<bool>> open(const json& body) {
    auto shown = MyNavigator::pushToRight<bool>(
        *home, kPairEntryChoiceRoute, MakePairEntryChoicePage({*EntryOptions::fromJson(body)}));
    tester->pumpAndSettle();
    return shown;
  }
  // Running the clock until idle lets the work started by the tap finish before the tree settles
  // again.
  void tap(const std::string& key) {
    tester->tap(byKey(Key(key)));
    clock.runUntilIdle();
    tester->pumpAndSettle();
  }

  std::unique_ptr<WidgetTester> tester;
  BuildContext* home = nullptr;
};

TEST_F(PairEntryPaidTest, ThePurchasePageGetsTheEntrysPresetsAndOnlyTrueClosesTheChoice) {
  auto page = open(fakes::pairEntrySampleOptions(12, ""));
  ASSERT_TRUE(tester->exists(byKey(Key("pair-entry-choice-pay"))));
  EXPECT_TRUE(tester->isEnabled(byKey(Key("pair-entry-choice-pay"))));
  tap("pair-entry-choice-pay");
  ASSERT_EQ(PairEntryPurchaseStub::seen.size(), 1u);
  const SubscriptionPageInputs& personal = PairEntryPurchaseStub::seen[0];
  EXPECT_EQ(personal.package.id, "RU");
  EXPECT_EQ(personal.package.location, "msk");
  EXPECT_EQ(personal.countryId, "RU");
  EXPECT_EQ(personal.cityId, "msk");
  EXPECT_EQ(personal.termMonths, 1);
  EXPECT_FALSE(personal.initialSharedTab);
  EXPECT_EQ(personal.entryForExit, 12);
  EXPECT_EQ(personal.promoCode, std::nullopt);
  EXPECT_TRUE(personal.locations.empty());
  EXPECT_TRUE(personal.selectedRoute.empty());
  EXPECT_FALSE(personal.initialHomeDirect);
  // The stub has answered false by now, so an open task means the choice took the answer and
  // stayed.
  EXPECT_FALSE(page.done()) << "false from the purchase page leaves the choice open";

  tap("pair-entry-option-shared");
  PairEntryPurchaseStub::answer = true;
  tap("pair-entry-choice-pay");
  ASSERT_EQ(PairEntryPurchaseStub::seen.size(), 2u);
  const SubscriptionPageInputs& shared = PairEntryPurchaseStub::seen[1];
  EXPECT_TRUE(shared.initialSharedTab);
  // The promotion travels as a code beside the package, whose price stays at the list price of
  // 149, while the choice itself shows 75 RUB for this option.
  EXPECT_EQ(shared.promoCode, "ENTRY50");
  EXPECT_EQ(shared.cityId, "") << "no order region and no regions";
  ASSERT_EQ(shared.package.pricing.size(), 1u);
  EXPECT_EQ(shared.package.pricing[0].id, "pe-shared-month");
  EXPECT_EQ(shared.package.pricing[0].price, "149") << "the order is priced by the list price";
  // Closing takes further frames, so each turn of the loop pumps one until the task is done.
  ASSERT_TRUE(runMainLoopUntil([&] {
    tester->pump();
    return page.done();
  }));
  EXPECT_EQ(page.get(), std::optional<bool>(true));
  // A paid entry goes through the purchase page alone and never posts a free order.
  EXPECT_TRUE(backend->requests("POST", "/services/12/entry-free").empty());
}

TEST_F(PairEntryPaidTest, AnOptionWithoutAnOrderIsBoughtAsRussiaInTheChosenRegion) {
  // Without an order the page's presets have to come from the option itself: its own term of 6 and
  // its regions. Moscow is marked unavailable; St Petersburg has no flag, which counts as
  // available.
  json body = fakes::pairEntrySampleOptions(12, "");
  body["options"][0].erase("order");
  body["options"][0]["term"] = 6;
  body["options"][0]["regions"] =
      json::array({{{"region", "msk"}, {"name_en", "Moscow"}, {"available", false}},
                   {{"region", "spb"}, {"name_en", "St Petersburg"}}});
  const EntryOptions options = *EntryOptions::fromJson(body);
  const EntryOption& personal = *options.option(EntryKind::personal);
  // Built directly with a chosen region, which sets the city, the package's location and its
  // names.
  const SubscriptionPageInputs in = pairEntryOrderPage(options, personal, "spb");
  EXPECT_EQ(in.package.id, "RU");
  EXPECT_EQ(in.countryId, "");
  EXPECT_EQ(in.cityId, "spb");
  EXPECT_EQ(in.package.location, "spb");
  EXPECT_EQ(in.package.names[1].name, "St Petersburg");
  EXPECT_EQ(in.termMonths, 6);
  EXPECT_EQ(in.package.pricing[0].pricingId, "");
  EXPECT_EQ(in.entryForExit, 12);

  // From the page: the first available region is the chosen one.
  auto page = open(body);
  // No region is tapped here: Moscow is passed over as unavailable, so the page sends spb.
  tap("pair-entry-choice-pay");
  ASSERT_EQ(PairEntryPurchaseStub::seen.size(), 1u);
  EXPECT_EQ(PairEntryPurchaseStub::seen[0].cityId, "spb");
}

}  // namespace
}  // namespace quelvo

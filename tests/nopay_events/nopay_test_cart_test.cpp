#include "features/nopay/events/nopay_test_cart.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvo {
namespace {

NopayJson nopayCartSample() {
  return {{"trial_id", 42.9},
          {"exit", {{"country", "DE"}, {"country_name", "Germany"}, {"city_name", "Frankfurt"}}},
          {"tab", "business"},
          {"pair", "yes"}};
}

TEST(NopayTestCartTest, ReadsWithItsDefaultsAndRefusesAnExitWithoutCountry) {
  const auto cart = NopayTestCart::fromJson(nopayCartSample());
  ASSERT_TRUE(cart);
  EXPECT_EQ(cart->trialId, 42);
  EXPECT_EQ(cart->savedAtMs, 0);
  EXPECT_EQ(cart->tab, "personal");
  EXPECT_FALSE(cart->pair);
  EXPECT_EQ(cart->account, "");
  EXPECT_EQ(NopayTestCart::fromJson(NopayJson::parse(cart->toJson().dump())), cart);

  NopayJson noCountry = nopayCartSample();
  noCountry["exit"]["country"] = "";
  EXPECT_FALSE(NopayTestCart::fromJson(noCountry));
  NopayJson noTrial = nopayCartSample();
  noTrial.erase("trial_id");
  EXPECT_FALSE(NopayTestCart::fromJson(noTrial));
  EXPECT_FALSE(NopayTestCart::fromJson(NopayJson::array()));
}

TEST(NopayTestCartTest, SignaturesIgnoreTheSaveTimeOnly) {
  NopayTestCart a = *NopayTestCart::fromJson(nopayCartSample());
  NopayTestCart b = a;
  b.savedAtMs = 123456;
  EXPECT_EQ(a.signature(), b.signature());
  b.direct = CarryoverDirect{"RU", false};
  EXPECT_NE(a.signature(), b.signature());
}

TEST(NopayTestCartTest, BindingTakesTheFirstAccountOnly) {
  const NopayTestCart unbound = *NopayTestCart::fromJson(nopayCartSample());
  EXPECT_TRUE(unbound.belongsTo("B"));
  EXPECT_EQ(unbound.boundTo("").account, "");
  const NopayTestCart toA = unbound.boundTo("A");
  EXPECT_EQ(toA.account, "A");
  EXPECT_EQ(toA.boundTo("B").account, "A");
  EXPECT_FALSE(toA.belongsTo("B"));
  EXPECT_TRUE(toA.belongsTo("A"));
}

TEST(NopayCheckoutBridgeTest, ForwardsTheMethodAndTheCreatedOrder) {
  struct Step {
    std::string step;
    std::optional<std::string> method;
    std::optional<int64_t> invoice;
  };
  std::vector<Step> steps;
  NopayCheckoutBridge::observe("checkout_attempt_started", {{"trial", true}});
  EXPECT_FALSE(NopayCheckoutBridge::trialChosen());  // no sink: nothing at all

  NopayCheckoutBridge::sink() = [&](std::string step, std::optional<std::string> method,
                                    std::optional<int64_t> invoice) {
    steps.push_back({std::move(step), std::move(method), invoice});
  };
  NopayCheckoutBridge::observe(
      "checkout_attempt_started",
      {{"trial", true}, {"subscribe", false}, {"method", std::string(30, 'm')}});
  EXPECT_TRUE(NopayCheckoutBridge::trialChosen());
  EXPECT_TRUE(NopayCheckoutBridge::oneTimeChosen());
  for (const NopayJson& props :
       {NopayJson{{"invoice_id", "17"}}, NopayJson{{"invoice_id", "17.5"}},
        NopayJson{{"invoice_id", 0}}, NopayJson{{"invoice_id", 18}, {"ok", false}},
        NopayJson{{"invoice_id", 19}, {"ok", true}}}) {
    NopayCheckoutBridge::observe("checkout_attempt_order_created", props);
  }
  NopayCheckoutBridge::observe("checkout_attempt_failed", {{"invoice_id", 20}});
  NopayCheckoutBridge::sink().reset();
  NopayCheckoutBridge::trialChosen() = false;
  NopayCheckoutBridge::oneTimeChosen() = false;

  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].step, "method_selected");
  EXPECT_EQ(steps[0].method, std::string(24, 'm'));
  EXPECT_EQ(steps[1].invoice, 17);
  EXPECT_EQ(steps[2].invoice, 19);
}

}  // namespace
}  // namespace quelvo

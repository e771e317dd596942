// The gateway trial offer's derived values and the crypto-only country test.
#include "services/my_purch/trial_offer.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

// Price and currency stay fixed at 4.99 USD, so differences between the offers come only from the
// term and the first charge.
std::shared_ptr<const GatewayTrialOffer> offerOf(int64_t months, std::string firstCharge = "") {
  GatewayTrialOffer o;
  o.months = months;
  o.price = "4.99";
  o.currency = "USD";
  o.firstCharge = std::move(firstCharge);
  return std::make_shared<const GatewayTrialOffer>(o);
}

TEST(TrialOfferValues, TheDerivedValuesOfATerm) {
  const TrialOffer three(offerOf(3, "2025-07-01"), "DE");
  EXPECT_EQ(three.productId(), "gateway.subscription.3m");
  EXPECT_EQ(three.period(), "P3M");
  EXPECT_EQ(three.price(), "4.99 USD");
  // The parts are joined with bars. Without a first charge the last part is empty but its bar
  // remains, as in the twelve-month case below.
  EXPECT_EQ(three.fingerprint(), "gateway|3|4.99 USD|2025-07-01");
  EXPECT_FALSE(three.cryptoOnly());
  // Twelve months stay P12M and are not turned into P1Y.
  EXPECT_EQ(TrialOffer(offerOf(12), "").period(), "P12M");
  EXPECT_EQ(TrialOffer(offerOf(12), "").fingerprint(), "gateway|12|4.99 USD|");
  EXPECT_EQ(TrialOffer(offerOf(1), "").productId(), "gateway.subscription.1m");

  // Gives a new value and leaves the original alone: three is still not crypto-only afterwards,
  // while both share one offer object.
  const TrialOffer iran = three.withCheckoutCountry("IR");
  EXPECT_TRUE(iran.cryptoOnly());
  EXPECT_FALSE(three.cryptoOnly());
  EXPECT_EQ(iran.offer().get(), three.offer().get());  // the very same offer
  const auto facts = iran.facts();
  EXPECT_EQ(facts.productId, "gateway.subscription.3m");
  // The helper sets no trial length, so the 7 days don't come from its arguments.
  EXPECT_EQ(facts.trialDays, 7);
  EXPECT_EQ(facts.termMonths, 3);
  EXPECT_TRUE(facts.cryptoOnly);
}

TEST(TrialOfferValues, OnlyIranIsCryptoOnly) {
  // Case and surrounding blanks are ignored, but the code must match as a whole: IRN is refused
  // although it begins with IR.
  const std::pair<const char*, bool> cases[] = {{"IR", true}, {"ir", true},  {" ir ", true},
                                                {"", false},  {"RU", false}, {"IRN", false}};
  for (const auto& [country, crypto] : cases)
    EXPECT_EQ(isCryptoOnlyCheckoutCountry(country), crypto) << country;
}

}  // namespace
}  // namespace quelvo

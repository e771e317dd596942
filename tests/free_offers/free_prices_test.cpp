// Prices of the free views: which price texts may show, the personal and shared offers, and
// dollar prices in roubles and other local currencies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/scheduler.h"
#include "localization/translations.h"
#include "services/free_vpn/free_personal_offer.h"

namespace quelvo {
namespace {

// The sums are compared byte for byte: a no-break space stands before the currency sign and a
// narrow one between groups of three digits, so an ordinary space would fail the checks.
const std::string kNbsp = "\u00A0";
const std::string kNarrow = "\u202F";

// Rouble hints are rounded to whole units: 4.99 * 92.5 = 461.575 shows as 462. A zero rate or an
// amount that is not finite gives no hint instead of a wrong sum.
TEST(FreePrices, DollarAmountsBecomeLocalHints) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(rubFromUsd(4.99, 92.5), "462" + kNbsp + "₽");
  EXPECT_EQ(rubFromUsd(120, 92.5), "11" + kNarrow + "100" + kNbsp + "₽");
  EXPECT_EQ(rubFromUsd(10000, 1000), "10" + kNarrow + "000" + kNarrow + "000" + kNbsp + "₽");
  EXPECT_EQ(rubFromUsd(4.99, 0), std::nullopt);
  EXPECT_EQ(rubFromUsd(inf, 92.5), std::nullopt);
  EXPECT_EQ(rubFromUsd(std::nan(""), 92.5), std::nullopt);
  // A price or a rate from outside whose product no count holds gives no hint.
  EXPECT_EQ(rubFromUsd(1e200, 1e200), std::nullopt);
  // Finite, but above the signed 64-bit maximum of about 9.22e18.
  EXPECT_EQ(rubFromUsd(1e19, 1), std::nullopt);

  // A result below 10 keeps two decimals (4.99 * 0.92 = 4.5908, shown as 4.59) unless it is whole;
  // KZT rounds 4.8 to 5 in any case. The code is trimmed and read in either case, and stands in
  // for a missing sign, as with SEK. Dollars need no hint. The last row, 9e18, still fits into 64
  // bits where 1e19 does not.
  struct Case {
    const char* currency;
    double usd, rate;
    std::optional<std::string> text;
  } cases[] = {
      {"eur", 4.99, 0.92, "4.59" + kNbsp + "€"},
      {"EUR", 12, 0.92, "11" + kNbsp + "€"},  // 11.04 is not below 10
      {" EUR ", 5, 1.0, "5" + kNbsp + "€"},   // a whole result without decimals
      {"GBP", 2.5, 0.78, "1.95" + kNbsp + "£"},
      {"KZT", 1, 4.8, "5" + kNbsp + "₸"},  // whole units only
      {"SEK", 4.99, 10.5, "52" + kNbsp + "SEK"},
      {"SEK", 0.5, 1.5, "0.75" + kNbsp + "SEK"},
      {"RUB", 120, 92.5, "11" + kNarrow + "100" + kNbsp + "₽"},
      {"usd", 4.99, 1, std::nullopt},
      {"", 4.99, 1, std::nullopt},
      {"EUR", 4.99, -1, std::nullopt},
      {"EUR", 1e200, 1e200, std::nullopt},  // the product is not finite
      {"SEK", 1e19, 1, std::nullopt},       // past 64 bits
      {"JPY", 4.99, 1e300, std::nullopt},
      {"SEK", 9e18, 1,
       "9" + kNarrow + "000" + kNarrow + "000" + kNarrow + "000" + kNarrow + "000" + kNarrow +
           "000" + kNarrow + "000" + kNbsp + "SEK"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(localCurrencyFromUsd(c.currency, c.usd, c.rate), c.text)
        << c.currency << " " << c.usd << " " << c.rate;
}

// The yearly price is in dollars whatever the currency, so "RUB" gives an upsell whose sums do not
// fit it.
FreeUpsell upsellWith(const std::string& currency, const std::string& personal) {
  FreeUpsell u;
  u.currency = currency;
  u.personalMonth = personal;
  u.sharedYear = "$19.99";
  u.exitCity = "Frankfurt";
  u.firstHourPromoCode = "BLUM83";
  u.trialAvailable = true;
  return u;
}

TEST(FreePrices, OffersShowOnlyPricesThatFitTheCurrency) {
  const FreeUpsell rub = upsellWith("RUB", "$4.99");
  // Dollar texts under RUB count as no price at all, and both labels fall back to their wording
  // without a sum.
  EXPECT_EQ(rub.personalMonthSum(), std::nullopt);
  EXPECT_EQ(rub.sharedYearSum(), std::nullopt);
  // The second argument false refuses the trial even though the upsell has one.
  EXPECT_EQ(personalOfferFor(&rub, false), (PersonalOffer{tr("free_period_cta_personal"), false}));
  EXPECT_EQ(sharedOfferLabel(&rub), tr("free_period_cta_shared"));

  const FreeUpsell usd = upsellWith("USD", "$4.99");
  // Left out, the argument allows the trial, and the trial label wins over the one with the price.
  EXPECT_EQ(personalOfferFor(&usd), (PersonalOffer{tr("free_period_cta_personal_trial"), true}));
  const PersonalOffer priced = personalOfferFor(&usd, false);
  EXPECT_FALSE(priced.trial);
  EXPECT_EQ(priced.label, tr("free_period_cta_personal_price", {{"price", "$4.99"}}));
  EXPECT_NE(priced.label.find("$4.99"), std::string::npos);
  EXPECT_EQ(sharedOfferLabel(&usd), tr("free_period_cta_shared_year", {{"price", "$19.99"}}));
  EXPECT_EQ(personalOfferFor(nullptr), (PersonalOffer{tr("free_period_cta_personal"), false}));

  // Only the sums go; the exit, the promo code and the trial stay usable.
  const FreeUpsell bare = usd.withoutSums();
  EXPECT_FALSE(bare.hasSums());
  EXPECT_EQ(bare.exitCity, "Frankfurt");
  EXPECT_EQ(bare.firstHourPromoCode, "BLUM83");
  EXPECT_TRUE(bare.trialAvailable);
}

// The answer comes as a task, so the fake clock runs it to its end before get() is read. Comparing
// the pointers shows that the same object comes back and not a stripped copy; a null upsell passes
// through as null.
TEST(FreePrices, TheGatewayKeepsPricesWhereItSells) {
  ScopedFakeScheduler clock;
  auto upsell = std::make_shared<const FreeUpsell>(upsellWith("USD", "$4.99"));
  const auto routed = upsellForRoute(upsell);
  clock.runUntilIdle();
  ASSERT_TRUE(routed.done());
  EXPECT_EQ(routed.get(), upsell);  // this build's gateway always sells
  const auto none = upsellForRoute(nullptr);
  clock.runUntilIdle();
  ASSERT_TRUE(none.done());
  EXPECT_EQ(none.get(), nullptr);
}

}  // namespace
}  // namespace quelvo

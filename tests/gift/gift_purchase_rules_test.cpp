// The purchase form's pure rules: the term chosen at opening, the best-value badge, the delivery
// address test, the methods and their order by country and language, when a quote still counts,
// and the UTF-16 count the text limits use.
#include "features/gift/gift_purchase_rules.h"

#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "models/cancel_reason.h"

namespace quelvo::testing {
namespace {

// Takes pairs of months and price per month and derives the total, so {12, 3} becomes a term with
// price 36. The order of the pairs is kept, which the opening-term cases depend on.
std::vector<GiftTerm> giftRulesTerms(std::vector<std::pair<int64_t, double>> monthsAndPerMonth) {
  std::vector<GiftTerm> out;
  for (const auto& [months, perMonth] : monthsAndPerMonth)
    out.push_back({.termMonths = months, .price = perMonth * months, .perMonth = perMonth});
  return out;
}

// Keeps the order of the methods, so comparing the result checks their ranking as well as which
// ones are present.
std::vector<std::string> giftRulesIds(const WebMethods& methods) {
  std::vector<std::string> out;
  for (const auto& m : methods) out.push_back(m.first);
  return out;
}

// Three months wins wherever it is offered. Without it the first entry is taken, so {12, 1} opens
// on 12, and an empty list falls back to 1.
TEST(GiftPurchaseRules, TheOpeningTermAndTheBestValueBadge) {
  EXPECT_EQ(giftInitialTerm(giftRulesTerms({{1, 5}, {3, 4}, {12, 3}})), 3);
  EXPECT_EQ(giftInitialTerm(giftRulesTerms({{1, 5}, {12, 3}})), 1);
  EXPECT_EQ(giftInitialTerm(giftRulesTerms({{12, 3}, {1, 5}})), 12)
      << "the first, not the shortest";
  EXPECT_EQ(giftInitialTerm({}), 1);

  // The lowest price per month earns the badge: 3 at twelve months beats 4 and 5. A lone term has
  // nothing to beat and gets none.
  EXPECT_EQ(giftBestValueTerms(giftRulesTerms({{1, 5}, {3, 4}, {12, 3}})), std::set<int64_t>{12});
  EXPECT_TRUE(giftBestValueTerms(giftRulesTerms({{3, 4}})).empty()) << "a single term";
  EXPECT_EQ(giftBestValueTerms(giftRulesTerms({{1, 5}, {3, 3}, {12, 3}})),
            (std::set<int64_t>{3, 12}))
      << "ties share the badge";
}

TEST(GiftPurchaseRules, TheDeliveryAddress) {
  // A valid address has exactly one @ with text before it, a dot in the domain with text on both
  // sides, and no white space anywhere. Letters outside ASCII are accepted.
  const std::pair<const char*, bool> cases[] = {
      {"a@b.c", true},
      {"ann.lee@mail.example.org", true},
      {"a@b", false},
      {"a@b.", false},
      {"a@.b", false},
      {"@b.c", false},
      {"a@@b.c", false},
      {"a@b@c.d", false},
      {"a b@c.d", false},
      {"a@c.d e", false},
      {"a\xC2\xA0@c.d", false},  // a no-break space
      {"\xD0\xB8@\xD0\xBF.\xD1\x80\xD1\x84", true},
  };
  for (const auto& [address, valid] : cases) EXPECT_EQ(giftEmailValid(address), valid) << address;
}

TEST(GiftPurchaseRules, MethodsFollowTheCatalogueAndTheCountry) {
  // The last entry, stripe_applepay, appears in none of the expected orders, so five of these six
  // ids come out. Their order here differs from each expected one, which shows that the ranking
  // does not come from the catalogue.
  const std::vector<std::string> catalogue = {"stripe_card",     "paypal",
                                              "cryptomus",       "payssion_sberpay_ru",
                                              "payssion_sbp_ru", "stripe_applepay"};
  struct Case {
    const char* country;
    const char* lang;
    std::vector<std::string> order;
  };
  // The language decides only when the country is empty: "" with ru ranks like RU, while DE gives
  // the same order for ru and en.
  const Case cases[] = {
      {"IR",
       "en",
       {"cryptomus", "stripe_card", "paypal", "payssion_sbp_ru", "payssion_sberpay_ru"}},
      {"RU",
       "en",
       {"payssion_sbp_ru", "payssion_sberpay_ru", "stripe_card", "cryptomus", "paypal"}},
      {"", "ru", {"payssion_sbp_ru", "payssion_sberpay_ru", "stripe_card", "cryptomus", "paypal"}},
      {"DE",
       "ru",
       {"stripe_card", "cryptomus", "paypal", "payssion_sbp_ru", "payssion_sberpay_ru"}},
      {"DE",
       "en",
       {"stripe_card", "cryptomus", "paypal", "payssion_sbp_ru", "payssion_sberpay_ru"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(giftRulesIds(giftPurchaseMethods(catalogue, c.country, c.lang)), c.order)
        << c.country << " / " << c.lang;
  }
  EXPECT_TRUE(giftPurchaseMethods({"not_a_method"}, "DE", "en").empty());
}

TEST(GiftPurchaseRules, AQuoteCountsForItsCodeAndCartUntilItExpires) {
  // The quote's expiry is set from this clock and checked against it, so the test can reach the
  // deadline without waiting.
  FakeScheduler clock;
  ScopedScheduler installed(clock);
  PromoQuote quote;
  quote.code = "GIFT10";
  quote.cartKey = giftPromoCartKey(3, "stripe_card", false);
  quote.expiresAt = clock.wallNow() + std::chrono::seconds(900);
  EXPECT_EQ(quote.cartKey, "gift:3:stripe_card:once");
  EXPECT_EQ(giftPromoCartKey(12, "paypal", true), "gift:12:paypal:subscription");

  // Surrounding spaces and letter case do not matter in the typed code, but the cart key must
  // match exactly.
  EXPECT_TRUE(giftValidPromo(quote, " gift10 ", "gift:3:stripe_card:once"));
  EXPECT_FALSE(giftValidPromo(quote, "GIFT20", "gift:3:stripe_card:once")) << "another code";
  EXPECT_FALSE(giftValidPromo(quote, "GIFT10", "gift:3:paypal:once")) << "another method";
  EXPECT_FALSE(giftValidPromo(std::nullopt, "GIFT10", "gift:3:stripe_card:once"));
  // Here Ü has to match ü, so folding only the ASCII letters would fail this case.
  PromoQuote umlaut = quote;
  umlaut.code = "FRÜH10";
  EXPECT_TRUE(giftValidPromo(umlaut, "früh10", "gift:3:stripe_card:once")) << "as it was sent";
  // The clock now stands exactly at expiresAt, and the quote no longer counts: the deadline itself
  // is already too late.
  clock.advance(std::chrono::seconds(900));
  EXPECT_FALSE(giftValidPromo(quote, "GIFT10", "gift:3:stripe_card:once")) << "expired";
}

// UTF-8 sequences of one to three bytes count as one unit and those of four bytes as two, so the
// result is neither the byte count nor the number of visible characters.
TEST(GiftPurchaseRules, Utf16CodeUnits) {
  EXPECT_EQ(utf16CodeUnits(""), 0u);
  EXPECT_EQ(utf16CodeUnits("Ann"), 3u);
  EXPECT_EQ(utf16CodeUnits("\xD0\x90\xD0\xBD\xD1\x8F"), 3u);  // Cyrillic, two bytes each
  EXPECT_EQ(utf16CodeUnits("\xE2\x82\xAC"), 1u);              // the euro sign
  EXPECT_EQ(utf16CodeUnits("\xF0\x9F\x98\x80"), 2u);          // an emoji: a surrogate pair
  EXPECT_EQ(utf16CodeUnits("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 4u) << "one grapheme, two pairs";
}

}  // namespace
}  // namespace quelvo::testing

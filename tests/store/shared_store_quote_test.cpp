// The shared store quote: its lenient reading and exact writing, money in minor units, and the
// rules that let a store offer or an order stand under a quote.
#include "models/shared_store_quote.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/app_id.h"
#include "utils/store_product_mapping.h"

namespace quelvo {
namespace {

std::string quoteAppId(const std::string& suffix) { return std::string(kAppId) + suffix; }

// The keys stand in the order toJson writes them, because the round trip below compares the two
// dumps as text. A new field has to be added here in its written place, and the key count checked
// for the empty quote changes with it.
RecordJson fullQuote() {
  return RecordJson::parse(R"({"provider":"google_play","territory":"DE","pricing_id":"p-1",)"
                           R"("product_id":")" +
                           quoteAppId(".shared.sub.trial.month") +
                           R"(","price":"4.99","currency":"EUR","quote_id":"q-1",)"
                           R"("available":true,"expected_environment":"production",)"
                           R"("purchase_kind":"subscription","quantity":1,"trial":true,)"
                           R"("offer_id":"trial-7-days","promo_code":"","promo_percent":0,)"
                           R"("price_policy":"exact_third","basis_price":"4.99",)"
                           R"("basis_currency":"EUR","expires_at":"2030-01-01T10:00:00.250Z",)"
                           R"("amount_minor":499,"currency_minor_digits":2})");
}

TEST(SharedStoreQuoteJson, ReadingAndWriting) {
  // Reading never needs a key to be there: a missing one falls back to a default, and the optional
  // fields stay empty instead of becoming zero. A quote without an expiry counts as expired.
  const auto empty = SharedStoreQuote::fromJson(RecordJson::object());
  EXPECT_EQ(empty.provider, "");
  EXPECT_EQ(empty.purchaseKind, "one_time");
  EXPECT_EQ(empty.quantity, 1);
  EXPECT_EQ(empty.promoPercent, 0);
  EXPECT_FALSE(empty.available);
  EXPECT_FALSE(empty.trial);
  EXPECT_FALSE(empty.amountMinor);
  EXPECT_FALSE(empty.currencyMinorDigits);
  EXPECT_FALSE(empty.expiresAt);
  EXPECT_FALSE(empty.unexpired());

  // Wrong types do not throw. Numbers given for prices become text as they were written, so 5.0
  // keeps its ".0", digits in a string are read as an amount, and the string "true" is not taken
  // for the boolean.
  const auto odd = SharedStoreQuote::fromJson(RecordJson::parse(
      R"({"quantity":"x","price":4.99,"basis_price":5.0,"promo_percent":"ten",)"
      R"("amount_minor":"12","available":"true","expires_at":"2030-01-01T10:00:00.123456"})"));
  // A missing quantity reads as 1 but an unreadable one as 0, so garbage is not mistaken for an
  // order of one unit.
  EXPECT_EQ(odd.quantity, 0);
  EXPECT_EQ(odd.price, "4.99");
  EXPECT_EQ(odd.basisPrice, "5.0");
  EXPECT_EQ(odd.promoPercent, 0);
  EXPECT_EQ(odd.amountMinor, 12);
  EXPECT_FALSE(odd.available);
  ASSERT_TRUE(odd.expiresAt);  // a local time, kept in UTC
  // Counting the characters keeps the check free of the machine's time zone: the hour may shift,
  // but date, time, six fraction digits and the closing Z always make 27.
  EXPECT_EQ(odd.toJson()["expires_at"].get<std::string>().size(), 27u);
  EXPECT_EQ(SharedStoreQuote::fromJson(RecordJson::parse(R"({"quantity":2})")).quantity, 2);
  // A date before the clock's start reads as its start, which writes out as a date.
  const auto early =
      SharedStoreQuote::fromJson(RecordJson::parse(R"({"expires_at":"1013-12-29T17:00:00Z"})"));
  ASSERT_TRUE(early.expiresAt);
  // This is where a signed 64-bit count of nanoseconds around 1970 begins, cut to microseconds.
  // The equality on the next line demands that writing and reading this limit lose nothing.
  EXPECT_EQ(early.toJson()["expires_at"], "1677-09-21T00:12:43.145224Z");
  EXPECT_EQ(SharedStoreQuote::fromJson(early.toJson()), early);
  EXPECT_FALSE(early.unexpired());
  // A far expiry reads as it stands, and past the clock's end as that end.
  for (const auto& [given, written] :
       {std::pair<std::string, std::string>{"2150-06-01T00:00:00Z", "2150-06-01T00:00:00.000Z"},
        {"9999-12-31T00:00:00Z", "2262-04-11T23:47:16.854775Z"}}) {
    // Whole milliseconds are written with three fraction digits and finer times with six, which is
    // why the two expected texts differ in length.
    const auto far = SharedStoreQuote::fromJson(
        RecordJson::parse(nlohmann::json({{"expires_at", given}}).dump()));
    ASSERT_TRUE(far.expiresAt) << given;
    EXPECT_TRUE(far.unexpired()) << given;
    EXPECT_EQ(far.toJson()["expires_at"], written);
    EXPECT_EQ(SharedStoreQuote::fromJson(far.toJson()), far) << given;
  }

  const RecordJson full = fullQuote();
  const auto quote = SharedStoreQuote::fromJson(full);
  // Comparing dumps also pins the key order and the "10:00:00.250Z" form, which comparing two
  // quotes would not.
  EXPECT_EQ(quote.toJson().dump(), full.dump());
  EXPECT_EQ(SharedStoreQuote::fromJson(quote.toJson()), quote);
  EXPECT_TRUE(quote.unexpired());
  // An absent expiry is written as a null and not left out, so the empty quote has the same 21
  // keys as the full one.
  EXPECT_EQ(empty.toJson()["expires_at"], nullptr);
  EXPECT_EQ(empty.toJson().size(), 21u);
}

TEST(SharedStoreQuoteMoney, MinorUnits) {
  // The amount is text because it may outgrow 64 bits. It has to be exact and above zero:
  // "4.990000" gives 499, while "4.999" would need a part of a cent and gives nothing. Four minor
  // digits are refused although 4.99 would fit them. "1e31" is refused although its result is
  // shorter than the 50 digits accepted below, so the length of the result is not the only bound.
  const struct {
    const char* price;
    std::optional<int64_t> digits;
    std::optional<std::string> minor;
  } rows[] = {{"4.99", 2, "499"},
              {"4.9", 2, "490"},
              {"4.999", 2, std::nullopt},
              {"1e2", 2, "10000"},
              {"5", 0, "5"},
              {"0.00", 2, std::nullopt},
              {"4.99", 4, std::nullopt},
              {"4.99", std::nullopt, std::nullopt},
              {"4,99", 2, std::nullopt},
              {"1e31", 2, std::nullopt},
              {"1e30", 0, "1000000000000000000000000000000"},
              {"4990000e-6", 2, "499"},
              {"4.990000", 2, "499"},
              {"-4.99", 2, std::nullopt},
              {"4.", 2, std::nullopt}};
  for (const auto& r : rows)
    EXPECT_EQ(sharedStoreMinorUnits(r.price, r.digits), r.minor) << r.price;
  // The longest amount accepted has 50 digits; one more zero is refused.
  EXPECT_EQ(sharedStoreMinorUnits("1" + std::string(49, '0'), 0), "1" + std::string(49, '0'));
  EXPECT_FALSE(sharedStoreMinorUnits("1" + std::string(50, '0'), 0));
}

// Both halves begin with a plan and a quote that match, then change a copy in one respect per
// check, so a refusal can be laid to that change. A plan holds a pointer to its quote: copies
// share it, and a change to the quote reaches them all.
TEST(SharedStoreQuoteMatch, PlanAgainstQuote) {
  Pricing pricing;
  pricing.pricingId = "p-1";
  pricing.term = "1";
  pricing.period = "month";
  auto quote = SharedStoreQuote::fromJson(fullQuote());
  const std::string trialId = quoteAppId(".shared.sub.trial.month");
  // A Google Play trial priced from 4 990 000 micros.
  SharedNativePlan play{.pricing = pricing,
                        .currencyCode = "eur",
                        .offerId = "trial-7-days",
                        .platform = "google_play",
                        .productId = trialId,
                        .rawPrice = 4.99,
                        .priceText = "4.990000",
                        .quote = &quote,
                        .territory = "DE",
                        .trial = true};
  // A store trial id needs the Apple store; the same trial on the plain subscription id passes.
  EXPECT_FALSE(sharedVpnNativePlanMatches(play));
  const std::string subId = quoteAppId(".shared.sub.month");
  // Plan and quote change their product together, since a difference between the two ids would
  // itself be a reason to refuse.
  quote.productId = subId;
  play.productId = subId;
  EXPECT_TRUE(sharedVpnNativePlanMatches(play));
  auto changed = play;
  changed.territory = "DEU";
  EXPECT_FALSE(sharedVpnNativePlanMatches(changed));
  changed = play;
  // The quote still names "trial-7-days", so a trial plan that names no offer does not stand under
  // it.
  changed.offerId.reset();
  EXPECT_FALSE(sharedVpnNativePlanMatches(changed));
  changed = play;
  // The raw price is still 4.99, so the refusal shows that the price text, 500 against the quoted
  // 499, is what counts when it is given.
  changed.priceText = "5.00";
  EXPECT_FALSE(sharedVpnNativePlanMatches(changed));
  changed = play;
  changed.quote = nullptr;
  EXPECT_FALSE(sharedVpnNativePlanMatches(changed));

  // Apple: three units of the one-month shared one-time product.
  auto appleQuote = quote;
  // For Apple the territory has three letters, and the price policy changes along with the
  // provider.
  appleQuote.provider = "apple";
  appleQuote.territory = "DEU";
  appleQuote.pricePolicy = "store_floor";
  appleQuote.productId = quoteAppId(".shared.purchase.month");
  appleQuote.purchaseKind = "one_time";
  appleQuote.trial = false;
  appleQuote.offerId = "";
  appleQuote.quantity = 3;
  // The quote holds the total while the plan's raw price is for one unit: 3 × 4.99 = 14.97, or
  // 1497 minor units. The plan gives no price text, so the raw price has to serve.
  appleQuote.price = "14.97";
  appleQuote.amountMinor = 1497;
  SharedNativePlan apple{.pricing = pricing,
                         .currencyCode = "EUR",
                         .platform = "apple",
                         .productId = appleQuote.productId,
                         .quantity = 3,
                         .rawPrice = 4.99,
                         .quote = &appleQuote,
                         .territory = "DEU"};
  EXPECT_TRUE(sharedVpnNativePlanMatches(apple));
  auto other = apple;
  other.territory = "DE";
  EXPECT_FALSE(sharedVpnNativePlanMatches(other));
  // Price and amount agree with each other but stand for two units, 2 × 499 = 998, while both
  // sides still say three. The match has to multiply to notice.
  auto twice = appleQuote;
  twice.amountMinor = 998;
  twice.price = "9.98";
  other = apple;
  other.quote = &twice;
  EXPECT_FALSE(sharedVpnNativePlanMatches(other));
  // The total is right, 11 × 499 = 5489, and both sides name the same quantity, so it is the
  // quantity itself that is refused.
  auto eleven = appleQuote;
  eleven.quantity = 11;
  eleven.amountMinor = 5489;
  eleven.price = "54.89";
  other = apple;
  other.quantity = 11;
  other.quote = &eleven;
  EXPECT_FALSE(sharedVpnNativePlanMatches(other));
  // An expired quote never matches.
  EXPECT_FALSE(sharedVpnNativePlanMatches(
      apple, std::chrono::system_clock::now() + std::chrono::hours(24 * 365 * 10)));
}

// The order's quote is compared with the one the buyer was shown. The variants are copies of the
// matching order, so the changes made to one do not reach the next.
TEST(SharedStoreQuoteMatch, OrderAgainstTheShownQuote) {
  const auto shown = SharedStoreQuote::fromJson(fullQuote());
  OrderResponse order;
  // The order keeps its quote in another JSON type than the fixture's, so the value crosses over
  // as text.
  order.storeQuote = nlohmann::json::parse(fullQuote().dump());
  order.storeAccountToken = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
  EXPECT_TRUE(sharedNativeReservationMatches(order, shown));
  auto badToken = order;
  // The quote still matches, so the token's shape alone is enough to refuse the order.
  badToken.storeAccountToken = "not-a-uuid";
  EXPECT_FALSE(sharedNativeReservationMatches(badToken, shown));
  auto promo = order;
  (*promo.storeQuote)["promo_code"] = "SPRING";
  EXPECT_FALSE(sharedNativeReservationMatches(promo, shown));
  auto reissued = order;  // a new quote id or expiry alone
  (*reissued.storeQuote)["expires_at"] = "2031-01-01T00:00:00Z";
  // The expiry may move between showing and ordering without making it another quote.
  EXPECT_TRUE(sharedNativeReservationMatches(reissued, shown));
  (*reissued.storeQuote)["quote_id"] = "q-2";
  // The new id comes on top of the new expiry. As the expiry alone passed, it is the id that
  // refuses.
  EXPECT_FALSE(sharedNativeReservationMatches(reissued, shown));
  auto none = order;
  none.storeQuote.reset();
  EXPECT_FALSE(sharedNativeReservationMatches(none, shown));
}

}  // namespace
}  // namespace quelvo

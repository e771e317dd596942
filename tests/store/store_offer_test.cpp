// Store offers from raw entries: which entry stands for an id, what is listed, promotional and
// gift offers, and the price texts sent to the backend.
#include "services/my_purch/store_offer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake/fake_store_client.h"
#include "foundation/app_id.h"
#include "services/my_purch/my_purch.h"
#include "utils/store_product_mapping.h"

namespace quelvo {
namespace {

using fake::FakeStoreClient;

// As in the ids test, the suffix brings its own leading dot.
std::string offerAppId(const std::string& suffix) { return std::string(kAppId) + suffix; }

// Flattens the parts into one list and keeps their order. It takes lists because playSubscription
// already returns one; a single oneTime entry has to be wrapped in braces by the caller.
std::vector<StoreProductDetails> joined(
    std::initializer_list<std::vector<StoreProductDetails>> in) {
  std::vector<StoreProductDetails> out;
  for (const auto& part : in) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Passes an empty details map, so what comes out rests on the entries alone. Entries of other
// stores need details and are tested by calling select directly.
StoreOfferSelection selectOf(const std::vector<StoreProductDetails>& entries, bool trialAllowed) {
  return StoreOffers::select(entries, {}, MyPurch::allSubscriptionProductIds(), trialAllowed);
}

TEST(StoreOfferSelect, TrialAndPaidOffersOfOneSubscription) {
  const std::string month = offerAppId(".subscription.month");
  const auto entries = FakeStoreClient::playSubscription(
      month, {FakeStoreClient::basePlan("P1M"), FakeStoreClient::weekTrial("P1M")});
  const auto allowed = selectOf(entries, true);
  // When trials are allowed, byId holds the trial and paidById still holds the paid plan of the
  // same id, so a caller can reach either one. The ASSERT guards the dereferences that follow.
  ASSERT_TRUE(allowed.byId.get(month));
  EXPECT_TRUE(allowed.byId.get(month)->trial);
  ASSERT_TRUE(allowed.paidById.get(month));
  EXPECT_FALSE(allowed.paidById.get(month)->trial);
  // The trial reports what is paid after it, $4.99 for P1M, and not its free first week.
  EXPECT_EQ(allowed.byId.get(month)->price, "$4.99");
  EXPECT_EQ(allowed.byId.get(month)->period, "P1M");

  const auto refused = selectOf(entries, false);
  ASSERT_TRUE(refused.byId.get(month));
  // The same entries now give the paid plan under the same id: refusing trials drops the trial
  // offer, not the product.
  EXPECT_FALSE(refused.byId.get(month)->trial);
  ASSERT_EQ(refused.offers.size(), 1u);
}

// Each row starts from an offer that would be accepted and changes one thing, so a failure points
// at a single rule.
TEST(StoreOfferSelect, OffersOfTheWrongShapeAreSkipped) {
  const std::string month = offerAppId(".subscription.month");
  auto threeDays = FakeStoreClient::weekTrial("P1M");
  threeDays.pricingPhases[0].billingPeriod = "P3D";
  auto paidFirst = FakeStoreClient::weekTrial("P1M");
  // 990000 micros is $0.99, so the first phase is no longer free and the offer is not a trial.
  paidFirst.pricingPhases[0].priceAmountMicros = 990000;
  auto twoPhaseBase = FakeStoreClient::basePlan("P1M");
  // A base plan must have a single phase; this one gets a discounted month in front of its regular
  // one.
  twoPhaseBase.pricingPhases.insert(
      twoPhaseBase.pricingPhases.begin(),
      FakeStoreClient::phase("P1M", 990000, StoreRecurrenceMode::finite, 1));
  auto instalments = FakeStoreClient::basePlan("P1M");
  instalments.installmentPlan = true;
  // The last phase is the one that recurs, and a price of 0 there leaves nothing to charge.
  auto freeForever = FakeStoreClient::basePlan("P1M", 0);
  const struct {
    const char* name;
    std::string id;
    StoreSubscriptionOffer offer;
  } rows[] = {
      {"three-day trial", month, threeDays},
      {"paid first phase", month, paidFirst},
      {"two-phase base plan", month, twoPhaseBase},
      {"instalments", month, instalments},
      {"free last phase", month, freeForever},
      {"P3M on a six-month id", offerAppId(".subscription.6months"),
       FakeStoreClient::basePlan("P3M")},
  };
  for (const auto& r : rows) {
    // Trials are allowed here, so the trial-shaped rows fail by their shape and not because the
    // account may not have one.
    const auto selection = selectOf(FakeStoreClient::playSubscription(r.id, {r.offer}), true);
    EXPECT_TRUE(selection.byId.empty()) << r.name;
    EXPECT_TRUE(selection.offers.empty()) << r.name;
  }
  // A Google Play entry without an offer index is no subscription offer.
  auto noIndex = FakeStoreClient::playSubscription(month, {FakeStoreClient::basePlan("P1M")});
  noIndex[0].offerIndex.reset();
  EXPECT_TRUE(selectOf(noIndex, true).byId.empty());
}

TEST(StoreOfferSelect, ListingOnePerKindAndTerm) {
  // Seven entries for one and the same term: plain, tiered and trial, in three kinds (one-time,
  // subscription, shared subscription). One offer per kind is expected in the listing, and the
  // tiers are left out of it.
  const auto entries = joined({
      {FakeStoreClient::oneTime(offerAppId(".purchase.month"), "$5.99", 5.99)},
      {FakeStoreClient::oneTime(offerAppId(".purchase.qty3.month"), "$15.99", 15.99)},
      FakeStoreClient::playSubscription(offerAppId(".subscription.month"),
                                        {FakeStoreClient::basePlan("P1M")}),
      FakeStoreClient::playSubscription(offerAppId(".subscription.trial.month"),
                                        {FakeStoreClient::weekTrial("P1M")}),
      FakeStoreClient::playSubscription(offerAppId(".subscription.qty2.month"),
                                        {FakeStoreClient::basePlan("P1M", 8990000)}),
      FakeStoreClient::playSubscription(offerAppId(".shared.sub.month"),
                                        {FakeStoreClient::basePlan("P1M", 2990000)}),
      FakeStoreClient::playSubscription(offerAppId(".shared.sub.q3.month"),
                                        {FakeStoreClient::basePlan("P1M", 7990000)}),
  });
  // Keeps the listing order, so the comparisons below check the order as well as the content.
  auto ids = [](const StoreOfferSelection& s) {
    std::vector<std::string> out;
    for (const auto& o : s.offers) out.push_back(o->id());
    return out;
  };
  const auto allowed = selectOf(entries, true);
  // The trial product takes the place of the month subscription, as both are the one-month offer
  // of the same kind.
  EXPECT_EQ(ids(allowed), (std::vector<std::string>{offerAppId(".purchase.month"),
                                                    offerAppId(".subscription.trial.month"),
                                                    offerAppId(".shared.sub.month")}));
  // Tiers are reached through look-ups only.
  EXPECT_TRUE(allowed.byId.get(offerAppId(".purchase.qty3.month")));
  EXPECT_TRUE(allowed.byId.get(offerAppId(".subscription.qty2.month")));
  EXPECT_TRUE(allowed.byId.get(offerAppId(".shared.sub.q3.month")));

  const auto refused = selectOf(entries, false);
  EXPECT_EQ(ids(refused), (std::vector<std::string>{offerAppId(".purchase.month"),
                                                    offerAppId(".subscription.month"),
                                                    offerAppId(".shared.sub.month")}));
  // A trial product has no paid plan to fall back on, so with trials refused its id disappears
  // from the look-up too, and the month subscription is listed again.
  EXPECT_FALSE(refused.byId.get(offerAppId(".subscription.trial.month")));
}

TEST(StoreOfferSelect, OtherStoresNeedTheirDetails) {
  const std::string month = offerAppId(".subscription.month");
  // The last argument, false, makes this an entry that is not from Google Play. Such an entry has
  // no pricing phases to read, so period and trial have to come from the details map.
  const std::vector<StoreProductDetails> entries = {
      FakeStoreClient::oneTime(month, "$4.99", 4.99, false)};
  const auto subscriptionIds = MyPurch::allSubscriptionProductIds();
  // The id is a known subscription, but without details its period is unknown and it is skipped
  // rather than treated as a one-time product.
  EXPECT_TRUE(StoreOffers::select(entries, {}, subscriptionIds, true).byId.empty());
  StoreDetailsMap details;
  // The seven trial days together with the eligible flag make this a trial. The price text also
  // comes from here, which is why "4,99 €" replaces the entry's "$4.99" below.
  details[month] = {{"price", "4,99 €"}, {"period", "P1M"}, {"eligible", true}, {"trialDays", 7}};
  const auto selection = StoreOffers::select(entries, details, subscriptionIds, true);
  ASSERT_TRUE(selection.byId.get(month));
  EXPECT_TRUE(selection.byId.get(month)->trial);
  EXPECT_EQ(selection.byId.get(month)->price, "4,99 €");
  // The parts are id, price, period and trial flag, then two that are null here, and a last one
  // that is "apple" for this store, the offer token for a Play subscription and null for a
  // one-time Play product.
  EXPECT_EQ(selection.byId.get(month)->fingerprint(), month + "|4,99 €|P1M|true|null|null|apple");
}

TEST(StoreOfferValues, FingerprintAndRecurringAmount) {
  const auto oneTime =
      selectOf({FakeStoreClient::oneTime(offerAppId(".purchase.month"), "$5.99", 5.99)}, true);
  ASSERT_EQ(oneTime.offers.size(), 1u);
  // A one-time product has no period, which leaves an empty part between two bars instead of the
  // word null.
  EXPECT_EQ(oneTime.offers[0]->fingerprint(),
            offerAppId(".purchase.month") + "|$5.99||false|null|null|null");
  EXPECT_EQ(oneTime.offers[0]->recurringAmount(), "5.99");

  const auto sub =
      selectOf(FakeStoreClient::playSubscription(offerAppId(".subscription.12months"),
                                                 {FakeStoreClient::basePlan("P1Y", 12000000)}),
               true);
  ASSERT_EQ(sub.offers.size(), 1u);
  // The amount comes from the micros with six decimals: 12000000 / 1000000 gives "12.000000". The
  // one-time amount above keeps its short form, "5.99".
  EXPECT_EQ(sub.offers[0]->recurringAmount(), "12.000000");
  EXPECT_EQ(sub.offers[0]->fingerprint(),
            offerAppId(".subscription.12months") + "|$12.00|P1Y|false|null|null|token-base-P1Y");
}

TEST(StoreOfferPromo, TheDiscountedFirstPhase) {
  const std::string month = offerAppId(".subscription.month");
  auto discount = FakeStoreClient::basePlan("P1M");
  // A promotional offer is a base plan with its own offer id and a cheaper first phase: one month
  // at $0.99, then the regular $4.99.
  discount.offerId = "spring";
  discount.pricingPhases.insert(
      discount.pricingPhases.begin(),
      FakeStoreClient::phase("P1M", 990000, StoreRecurrenceMode::finite, 1));
  // Copied after the phase was inserted, so it has the same two phases and differs in its offer id
  // and in a first price of $5.99, above the regular $4.99.
  auto dearer = discount;
  dearer.offerId = "dearer";
  dearer.pricingPhases[0].priceAmountMicros = 5990000;
  const auto entries = FakeStoreClient::playSubscription(
      month, {FakeStoreClient::basePlan("P1M"), discount, dearer});
  // Both the base plan id and the offer id have to match. The result carries the first phase as
  // price and the recurring one as next.
  const auto offer = StoreOffers::monetaryOffer(entries, month, "base", "spring");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->price, "$0.99");
  EXPECT_EQ(offer->next, "$4.99");
  EXPECT_EQ(offer->period, "P1M");
  EXPECT_EQ(offer->offerId, "spring");
  // The offer exists, but its first phase costs more than the regular price, so it is no discount
  // and nothing is returned.
  EXPECT_FALSE(StoreOffers::monetaryOffer(entries, month, "base", "dearer"));
  EXPECT_FALSE(StoreOffers::monetaryOffer(entries, month, "other", "spring"));
  // Neither the discount nor its dearer sibling is a listed offer.
  EXPECT_EQ(selectOf(entries, true).offers.size(), 1u);
}

TEST(StoreOfferGift, GiftSubscriptionsOfTheirTerm) {
  const std::string three = offerAppId(".gift.sub.3months");
  // The trial stands first under the three-month id and is passed over for the paid base plan. The
  // twelve-month gift has a monthly plan, so its period contradicts its id and the whole product
  // drops out.
  const auto entries = joined({
      FakeStoreClient::playSubscription(three, {FakeStoreClient::weekTrial("P3M"),
                                                FakeStoreClient::basePlan("P3M", 9990000, "g3")}),
      FakeStoreClient::playSubscription(offerAppId(".gift.sub.12months"),
                                        {FakeStoreClient::basePlan("P1M")}),
  });
  const auto gifts = selectGiftSubscriptionStoreOffers(entries, {});
  ASSERT_EQ(gifts.size(), 1u);
  EXPECT_EQ(gifts.at(three)->basePlanId, "g3");
  EXPECT_EQ(gifts.at(three)->price, "$9.99");

  StoreDetailsMap details;
  const std::string month = offerAppId(".gift.sub.1month");
  // A gift subscription must not begin with a trial: with 3 trial days the entry is refused, and
  // setting the days to 0 below is enough to have it accepted.
  details[month] = {{"price", "$3.99"}, {"period", "P1M"}, {"trialDays", 3}};
  const std::vector<StoreProductDetails> apple = {
      FakeStoreClient::oneTime(month, "$3.99", 3.99, false)};
  EXPECT_TRUE(selectGiftSubscriptionStoreOffers(apple, details).empty());
  details[month]["trialDays"] = 0;
  EXPECT_EQ(selectGiftSubscriptionStoreOffers(apple, details).size(), 1u);
}

TEST(StorePriceText, DecimalsAndShortestForms) {
  // 0.1 + 0.2 is 0.30000000000000004 as a double, so the row expecting "0.3" shows that the text
  // is rounded. 1.23456 keeps its five decimals, whole numbers lose their point, negative zero
  // loses its sign, and the small exponent has no padding zero.
  const struct {
    double value;
    const char* text;
  } rows[] = {{5, "5"},
              {4.99, "4.99"},
              {0.1 + 0.2, "0.3"},
              {1.23456, "1.23456"},
              {2.5, "2.5"},
              {3, "3"},
              {-0.0, "0"},
              {1e-7, "1e-7"},
              {std::numeric_limits<double>::quiet_NaN(), "NaN"},
              {std::numeric_limits<double>::infinity(), "Infinity"},
              {-std::numeric_limits<double>::infinity(), "-Infinity"}};
  for (const auto& r : rows) EXPECT_EQ(storePriceDecimalText(r.value), r.text) << r.text;

  // A given text wins over the number, even when that number is 0.
  EXPECT_EQ(sharedStorePriceText(std::string("4.99"), 0), "4.99");
  // A text that is not a plain decimal gives an empty result and does not fall back to the number,
  // although 4.99 would be usable. The number counts when there is no text at all.
  EXPECT_EQ(sharedStorePriceText(std::string("4,99"), 4.99), "");
  EXPECT_EQ(sharedStorePriceText(std::string("4."), 4), "");
  EXPECT_EQ(sharedStorePriceText(std::nullopt, 4.99), "4.99");
  // storePriceDecimalText turns this value into "NaN"; here it becomes an empty text instead.
  EXPECT_EQ(sharedStorePriceText(std::nullopt, std::nan("")), "");
}

}  // namespace
}  // namespace quelvo

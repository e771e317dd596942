/*
 * Checks how an offer and its parts, the price hint and the return window, are read from JSON and
 * written back. The main rule is stability: text written once must read back to an equal offer and
 * be written again byte for byte. The other tests cover defaults, the words and contract versions
 * accepted, and the few inputs that make reading fail instead of falling back.
 */
#include "features/nopay/models/nopay_offer.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using nlohmann::json;

const char* const kFullOffer = R"({
  "contract": "nopay-1.2", "eligible": true, "flow": "C", "arm": "t2", "audience": "guest",
  "minutes": 10.5, "offer_id": "of-1", "offer_ttl_s": 600, "doors_scope": "all",
  "price_hint": {"route": "store", "currency": "EUR", "one": "4.99", "pair": "7.99",
    "trial_days": 3, "trial_available": true, "pair_available": true,
    "store_products": {"one": "p.one", "one_trial": {"ios": "p.ios"}, "pair": "p.pair"}},
  "return_window": {"open": true, "ended_at": "2026-03-01T10:00:00Z", "used_s": 540,
    "mode": "single", "exit": {"cid": "c1", "label": "Frankfurt"}, "bonus_available": true},
  "server_now": "2026-03-01T10:05:00.250Z"})";

TEST(NopayOffer, ReadsAndWritesBackTheSameBytes) {
  const NopayOffer offer = NopayOffer::fromJson(json::parse(kFullOffer));
  EXPECT_TRUE(offer.contractSupported());
  EXPECT_EQ(offer.minutes, 10);
  EXPECT_EQ(offer.audience, NopayAudience::guest);
  EXPECT_EQ(offer.doorsScope, NopayDoorsScope::all);
  ASSERT_TRUE(offer.priceHint);
  EXPECT_EQ(offer.priceHint->route, NopayPriceRoute::store);
  EXPECT_TRUE(offer.returnWindow.actionable());

  // The bytes compared are those of the first and second writing, not those of the input.
  const std::string once = offer.toJson().dump();
  const NopayOffer again = NopayOffer::fromJson(json::parse(once));
  EXPECT_EQ(again.toJson().dump(), once);
  EXPECT_EQ(again, offer);
  // Thirteen is the twelve keys of an empty offer, listed in the next test, plus server_now, which
  // is written only when it was given. The missing reason still counts, since it is written as
  // null.
  EXPECT_EQ(offer.toJson().size(), 13u);
}

TEST(NopayOffer, DefaultsAndWhatIsWrittenWithoutValues) {
  // No key is required. Most absent values are written as null, but the scope becomes "nopay", the
  // lifetime 86400 s, and the return window shrinks to its two flags.
  const NopayOffer offer = NopayOffer::fromJson(json::object());
  EXPECT_EQ(offer.offerTtlS, 86400);
  EXPECT_FALSE(offer.reason);
  EXPECT_FALSE(offer.contractSupported());
  EXPECT_EQ(offer.toJson().dump(),
            R"({"contract":"","eligible":false,"reason":null,"flow":null,"arm":null,)"
            R"("audience":null,"minutes":null,"offer_id":null,"offer_ttl_s":86400,)"
            R"("price_hint":null,"doors_scope":"nopay",)"
            R"("return_window":{"open":false,"bonus_available":false}})");
}

TEST(NopayOffer, ReasonsAndKeyNeed) {
  // needsKey takes both the reason need_key and an offer that is not eligible, so the second row
  // is false. An unknown word is read as disabled, while a reason that is not text counts as none
  // given.
  struct Case {
    const char* body;
    std::optional<NopayOfferReason> reason;
    bool needsKey;
  } cases[] = {
      {R"({"reason": "need_key"})", NopayOfferReason::needKey, true},
      {R"({"reason": "need_key", "eligible": true})", NopayOfferReason::needKey, false},
      {R"({"reason": "min_build"})", NopayOfferReason::minBuild, false},
      {R"({"reason": "galaxy"})", NopayOfferReason::disabled, false},
      {R"({"reason": 3})", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const NopayOffer o = NopayOffer::fromJson(json::parse(c.body));
    EXPECT_EQ(o.reason, c.reason) << c.body;
    EXPECT_EQ(o.needsKey(), c.needsKey) << c.body;
  }
}

TEST(NopayOffer, Contracts) {
  // Either "nopay-1" alone or the same followed by a dot is accepted, and what follows the dot
  // need not be a number. The bad list shows why a plain prefix test would not do: "nopay-10" and
  // "nopay-1-beta" begin the same way.
  for (const char* ok : {"nopay-1", "nopay-1.4", "nopay-1.x"}) {
    EXPECT_TRUE(nopayContractSupported(ok)) << ok;
  }
  for (const char* bad : {"", "nopay-10", "nopay-2", "NOPAY-1", "nopay-1-beta"}) {
    EXPECT_FALSE(nopayContractSupported(bad)) << bad;
  }
}

TEST(PriceHint, RoutesDefaultsAndEquality) {
  const PriceHint odd = PriceHint::fromJson(json::parse(R"({"route": "carrier pigeon"})"));
  EXPECT_EQ(odd.route, NopayPriceRoute::unknown);
  // An unknown route is written as "none", which reads back as the separate value none; a hint
  // with such a route therefore does not come back equal to itself.
  EXPECT_EQ(odd.toJson()["route"], "none");
  const PriceHint none = PriceHint::fromJson(json::parse(R"({"route": "none"})"));
  EXPECT_EQ(none.route, NopayPriceRoute::none);
  EXPECT_FALSE(odd == none);
  EXPECT_EQ(odd.trialDays, 7);
  EXPECT_EQ(odd.currency, "USD");

  const PriceHint a = PriceHint::fromJson(
      json::parse(R"({"route": "store", "store_products": {"one": "p1", "pair": "x"}})"));
  const PriceHint b = PriceHint::fromJson(
      json::parse(R"({"route": "store", "store_products": {"one": "p1", "pair": "y"}})"));
  // The two hints differ only in the pair product, so equality has to look inside the store
  // products.
  EXPECT_FALSE(a == b);
  // The second hint is rebuilt from a's JSON, which shows that the hash follows the contents and
  // not the object.
  EXPECT_EQ(PriceHintHash()(a),
            PriceHintHash()(PriceHint::fromJson(json::parse(a.toJson().dump()))));

  const std::string once = a.toJson().dump();
  EXPECT_EQ(PriceHint::fromJson(json::parse(once)).toJson().dump(), once);
  // A missing one_trial is written as an object with two nulls, and that form must read back to
  // the same bytes.
  EXPECT_EQ(a.toJson()["store_products"].dump(),
            R"({"one":"p1","one_trial":{"ios":null,"android_offer":null},"pair":"x"})");
}

TEST(PriceHint, StoreProductsWithoutOneFailTheOffer) {
  for (const char* products : {R"({})", R"({"one": ""})", R"({"one": 5})"}) {
    // A braced list of pairs whose first item is a string becomes a JSON object, so this is
    // price_hint holding store_products.
    const json offer = {{"price_hint", {{"store_products", json::parse(products)}}}};
    try {
      NopayOffer::fromJson(offer);
      // Reached only if nothing was thrown; it records the failure and lets the loop go on to the
      // next row.
      ADD_FAILURE() << products;
    } catch (const NopayFormatException& e) {
      EXPECT_EQ(e.text(), "one: non-empty string expected");
    }
  }
  // Not an object: no store products, and the hint stands.
  EXPECT_FALSE(PriceHint::fromJson(json::parse(R"({"store_products": "p"})")).storeProducts);
}

TEST(NopayReturnWindow, Actionable) {
  // The window has to be open and its exit must offer something to show, a label or a city name.
  // An empty cid is not enough, and a closed window is never actionable, however complete its
  // exit.
  struct Case {
    const char* window;
    bool actionable;
  } cases[] = {
      {R"({"open": true, "exit": {"label": "Berlin"}})", true},
      {R"({"open": true, "exit": {"cid": ""}})", false},
      {R"({"open": true, "exit": {"city_name": "Oslo"}})", true},
      {R"({"open": true})", false},
      {R"({"open": false, "exit": {"cid": "c", "country": "DE", "label": "x"}})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NopayReturnWindow::fromJson(json::parse(c.window)).actionable(), c.actionable)
        << c.window;
  }
}

TEST(NopayPriceShown, WritesAllEightKeys) {
  // The values follow the order of the fields. The unset store price is written as null, so the
  // number of keys does not vary.
  NopayPriceShown shown{"EUR", "4.99", "7.99", "gateway", true, false, std::nullopt, "9.99"};
  EXPECT_EQ(shown.toJson().dump(),
            R"({"currency":"EUR","one":"4.99","pair":"7.99","route":"gateway",)"
            R"("trial_available":true,"pair_shown":false,"store_price_one":null,)"
            R"("store_price_pair":"9.99"})");
}

}  // namespace
}  // namespace quelvo

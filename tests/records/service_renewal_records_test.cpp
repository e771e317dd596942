// The renewal facts of one service: defaults, the choices object, options and the subscribe offer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/service_renewal_info.h"

namespace quelvo {
namespace {

using namespace std::chrono_literals;

// Keeps the raw JSON literals in the tests short and gives them the type that fromJson reads.
RecordJson parse(const char* text) { return RecordJson::parse(text); }

// Reduces the options to their ids in order, duplicates included, so one comparison shows what was
// kept, dropped or moved.
std::vector<std::string> pricingIds(const std::vector<RenewalOption>& options) {
  std::vector<std::string> out;
  for (const auto& o : options) out.push_back(o.pricingId);
  return out;
}

// With no choices object, payment is allowed and the pricing id comes from the top level. Numbers
// become text (4.5 reads as "4.5"), while a null total stays absent.
TEST(ServiceRenewalRecords, WithoutChoicesTheDefaultsAndTopLevelPricingApply) {
  const auto info = ServiceRenewalInfo::fromJson(
      parse(R"({"pricing_id":"p-1","vpn_tier":"shared","price":4.5,"total_price":null})"));
  EXPECT_TRUE(info.canPay);
  EXPECT_EQ(info.pricingId, "p-1");
  EXPECT_TRUE(info.options.empty());
  EXPECT_FALSE(info.subscribeOffer.has_value());
  EXPECT_EQ(info.currency, "") << "this level has no default currency";
  EXPECT_EQ(info.price, "4.5");
  EXPECT_FALSE(info.totalPrice.has_value());
  EXPECT_TRUE(info.isSharedVpn());
  // A null renewal_choices counts as missing, unlike the wrong types further down, which throw.
  EXPECT_EQ(ServiceRenewalInfo::fromJson(parse(R"({"renewal_choices":null})")).pricingId, "");
  // total_price is read from the top level even when a choices object is present.
  EXPECT_EQ(ServiceRenewalInfo::fromJson(parse(R"({"total_price":"9.99","renewal_choices":{}})"))
                .totalPrice,
            "9.99");
}

// Only the JSON false blocks payment; "false", 0 and null leave it allowed. A null
// current_pricing_id falls back to the top-level 42, read as "42", but an empty string is a given
// value and replaces it.
TEST(ServiceRenewalRecords, ChoicesDecidePaymentAndPricing) {
  struct Case {
    const char* json;
    bool canPay;
    const char* pricingId;
  } cases[] = {
      {R"({"renewal_choices":{"can_pay":false}})", false, ""},
      {R"({"renewal_choices":{"can_pay":"false"}})", true, ""},
      {R"({"renewal_choices":{"can_pay":0}})", true, ""},
      {R"({"renewal_choices":{"can_pay":null}})", true, ""},
      {R"({"pricing_id":42,"renewal_choices":{"current_pricing_id":null}})", true, "42"},
      {R"({"pricing_id":42,"renewal_choices":{"current_pricing_id":"c-7"}})", true, "c-7"},
      {R"({"pricing_id":42,"renewal_choices":{"current_pricing_id":""}})", true, ""},
  };
  for (const auto& c : cases) {
    const auto info = ServiceRenewalInfo::fromJson(parse(c.json));
    EXPECT_EQ(info.canPay, c.canPay) << c.json;
    EXPECT_EQ(info.pricingId, c.pricingId) << c.json;
  }
  // Anything other than an object or null is an error of the whole record, not an empty set of
  // choices.
  for (const char* bad :
       {R"({"renewal_choices":[]})", R"({"renewal_choices":"x"})", R"({"renewal_choices":3})"}) {
    EXPECT_THROW(ServiceRenewalInfo::fromJson(parse(bad)), RecordTypeError) << bad;
  }
}

// Four of the ten entries survive. Dropped are a term of 0, "abc" or "1.5", an empty or missing
// id, and the entry that is not an object. The text " 3 " is trimmed and read as 3, the id 7
// becomes "7", and the repeated m3 is kept.
TEST(ServiceRenewalRecords, OptionsAreReadInOrderAndRejectedOnesDropped) {
  const auto info = ServiceRenewalInfo::fromJson(parse(R"({"renewal_choices":{"options":[
      {"pricing_id":"y1","term":12,"period":"year","price":"40"},
      {"pricing_id":"zero","term":0},
      "not an object",
      {"pricing_id":"abc","term":"abc"},
      {"pricing_id":"","term":1},
      {"term":1},
      {"pricing_id":"m3","term":" 3 "},
      {"pricing_id":"half","term":"1.5"},
      {"pricing_id":"m3","term":3,"period":null,"currency":null},
      {"pricing_id":7,"term":2,"period":"week","currency":"EUR","paid_until":"2027-02-01"}
  ]}})"));
  EXPECT_EQ(pricingIds(info.options), (std::vector<std::string>{"y1", "m3", "m3", "7"}));
  // Years are converted: a term of 12 with period "year" is 12 x 12 = 144 months.
  EXPECT_EQ(info.options[0].months(), 144);
  EXPECT_EQ(info.options[0].currency, "USD");
  // This entry names no period, so it gets "month".
  EXPECT_EQ(info.options[1].period, "month");
  EXPECT_EQ(info.options[1].months(), 3);
  // An explicit null falls back to USD just as a missing currency does.
  EXPECT_EQ(info.options[2].currency, "USD");
  EXPECT_EQ(info.options[3].months(), 2) << "another unit counts as months";
  EXPECT_EQ(info.options[3].currency, "EUR");
  EXPECT_EQ(info.options[3].paidUntil, "2027-02-01");
  // Options of the wrong type read as an empty list, where a wrong renewal_choices would throw.
  EXPECT_EQ(ServiceRenewalInfo::fromJson(parse(R"({"renewal_choices":{"options":{}}})")).options,
            std::vector<RenewalOption>{});
}

TEST(ServiceRenewalRecords, SubscribeOfferNeedsTrueAvailabilityAndAnOption) {
  const char* option = R"([{"pricing_id":"m1","term":1}])";
  // Puts the members into an otherwise fixed document, so each expectation shows only the part of
  // the offer it is about.
  auto offerOf = [&](const std::string& members) {
    const std::string text = R"({"renewal_choices":{"subscribe_offer":{)" + members + "}}}";
    return ServiceRenewalInfo::fromJson(RecordJson::parse(text)).subscribeOffer;
  };
  EXPECT_FALSE(offerOf(std::string(R"("available":"true","options":)") + option));
  // The only option has term 0 and is dropped by the same rule as above, which leaves nothing to
  // subscribe to and so no offer.
  EXPECT_FALSE(offerOf(R"("available":true,"options":[{"pricing_id":"m1","term":0}])"));
  EXPECT_FALSE(offerOf(R"("available":true)"));
  // An offer of the wrong type is ignored without an error.
  EXPECT_FALSE(ServiceRenewalInfo::fromJson(parse(R"({"renewal_choices":{"subscribe_offer":[]}})"))
                   .subscribeOffer);

  // The methods mix usable names with an empty text, a number and a null; only the two non-empty
  // strings are kept, in order.
  const auto offer = offerOf(std::string(R"("available":true,"store":"true","options":)") + option +
                             R"(,"methods":["stripe_card","",7,"paypal",null])");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->methods, (std::vector<std::string>{"stripe_card", "paypal"}));
  EXPECT_FALSE(offer->store) << "only the JSON true";
  EXPECT_TRUE(offerOf(std::string(R"("available":true,"store":true,"options":)") + option)->store);
  // A methods value that is not a list gives an empty list but does not cost the offer itself.
  EXPECT_TRUE(offerOf(std::string(R"("available":true,"methods":"card","options":)") + option)
                  ->methods.empty());
}

// Text that is empty or cannot be parsed as a date never counts as later, so a bad date from the
// backend cannot announce a delayed charge.
TEST(ServiceRenewalRecords, StartsLaterOnlyForAParsedMomentAfterTheReference) {
  const WallTime reference = parseLenientDate("2027-01-10T12:00:00Z")->time;
  SubscribeOffer offer;
  EXPECT_FALSE(offer.startsLater(reference)) << "empty text";
  offer.firstChargeAt = "soon";
  EXPECT_FALSE(offer.startsLater(reference));
  offer.firstChargeAt = "2027-01-11T12:00:00Z";
  EXPECT_TRUE(offer.startsLater(reference));
  offer.firstChargeAt = "2027-01-10T12:00:00Z";
  // The comparison is strict, so a charge due exactly at the reference is not a later start.
  EXPECT_FALSE(offer.startsLater(reference)) << "the same moment is not later";
}

}  // namespace
}  // namespace quelvo

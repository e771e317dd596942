// The gift records read leniently from the backend's JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "features/gift/gift_models.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// Feeds small JSON objects to the gift records' fromJson readers and checks what each field
// becomes when the backend sends text for numbers, blanks, nulls or the wrong shape. No backend or
// widget takes part: each case builds a record in memory and reads it at once. A bad field falls
// back to a default or stays unset and leaves the rest of the record intact, so a gift with an
// unreadable date still has its id. The second test goes on to the card, creation and redeem
// answers, and to the check across a list of gifts.
TEST(GiftRecords, GiftsReadTheirIdsDesignsLanguagesAndShareTexts) {
  const Gift gift =
      Gift::fromJson({{"gift_id", "42"},
                      {"design", "Party"},
                      {"lang", ""},
                      {"term_months", "0x0C"},
                      {"refundable", "true"},
                      {"created_at", "soon"},
                      {"paid_at", "2026-03-01 10:20:30"},
                      {"billing", "subscription"},
                      {"share_text", {{"en", "  Hello  "}, {"de", "   "}, {"fr", nullptr}}},
                      {"recurring", {{"provider", "apple"}, {"status", ""}}},
                      {"delivery", json::array({1})}});
  EXPECT_EQ(gift.id, 42);
  EXPECT_EQ(gift.design, "jelly");
  EXPECT_EQ(gift.lang, "en");
  // Number texts may be hexadecimal: "0x0C" reads as 12.
  EXPECT_EQ(gift.termMonths, 12);
  // Flags are strict where numbers are not: the text "true" does not count as true.
  EXPECT_FALSE(gift.refundable);
  EXPECT_FALSE(gift.createdAt);
  EXPECT_TRUE(gift.paidAt);
  EXPECT_EQ(gift.billing, "subscription");
  // Texts are trimmed, and a language whose text is blank or null gets no entry, so only "en" is
  // left of the three.
  EXPECT_EQ(gift.shareText, (std::map<std::string, std::string>{{"en", "Hello"}}));
  // A provider without a status is not enough for a recurring part.
  EXPECT_FALSE(gift.recurring);
  EXPECT_FALSE(gift.delivery);

  // A null id does not hide gift_id; with neither present the id is 0.
  EXPECT_EQ(Gift::fromJson({{"id", nullptr}, {"gift_id", 7}}).id, 7);
  EXPECT_EQ(Gift::fromJson(json::object()).id, 0);
  EXPECT_EQ(Gift::fromJson({{"term_months", "twelve"}, {"design", 3}}).termMonths, 0);
  EXPECT_EQ(Gift::fromJson({{"design", "winter"}}).design, "winter");
  EXPECT_TRUE(Gift::fromJson({{"share_text", "Hello"}}).shareText.empty());
  // Sharing needs both a code and a fitting status: paid without a code fails, and so does an
  // activated gift that has one.
  EXPECT_FALSE(Gift::fromJson({{"status", "paid"}}).isShareable());
  EXPECT_FALSE(Gift::fromJson({{"status", "activated"}, {"code", "ABCD"}}).isShareable());
  EXPECT_TRUE(Gift::fromJson({{"status", "paid"}, {"code", "ABCD"}}).isShareable());
  EXPECT_TRUE(Gift::fromJson({{"payment_method", "google_iap"}}).isStoreGift());
  const Gift delivered = Gift::fromJson(
      {{"delivery", {{"email", "a@b.c"}, {"copy_to_me", true}, {"status", "sent"}}}});
  ASSERT_TRUE(delivered.delivery);
  EXPECT_TRUE(delivered.delivery->copyToMe);
  EXPECT_FALSE(delivered.delivery->sendAt);
}

TEST(GiftRecords, CardsAndTheStoreSubscriptionTest) {
  // Activation needs a real boolean true; a missing value or the text "true" reads as false.
  EXPECT_FALSE(GiftCard::fromJson(json::object()).canActivate);
  EXPECT_EQ(GiftCard::fromJson({{"can_activate", "true"}}).canActivate, false);
  EXPECT_EQ(GiftCard::fromJson({{"can_activate", true}}).canActivate, true);
  const GiftCard card = GiftCard::fromJson({{"state", ""}, {"reason", 12}});
  // An empty state counts as available.
  EXPECT_TRUE(card.available());
  EXPECT_EQ(card.reason, "12");
  EXPECT_EQ(GiftCreated::fromJson({{"gift_id", "9"}, {"payment_url", "https://x"}}).giftId, 9);
  EXPECT_EQ(GiftRedeemed::fromJson({{"term_months", 3}, {"service_id", 5}}).termMonths, 3);
  // The VPN the gift became, as a number or a text; none for a missing id or 0.
  EXPECT_EQ(GiftRedeemed::fromJson({{"service_id", 5}}).serviceId, "5");
  EXPECT_EQ(GiftRedeemed::fromJson({{"service_id", "svc-7"}}).serviceId, "svc-7");
  EXPECT_EQ(GiftRedeemed::fromJson({{"service_id", 0}}).serviceId, "");
  EXPECT_EQ(GiftRedeemed::fromJson(json::object()).serviceId, "");

  const std::vector<Gift> gifts = {
      Gift::fromJson({{"recurring", {{"provider", "apple"}, {"status", "ended"}}}}),
      Gift::fromJson({{"recurring", {{"provider", "googleplay"}, {"status", "pending"}}}})};
  // An ended subscription frees its store while a pending one still holds it, and each provider is
  // judged on its own.
  EXPECT_FALSE(giftStoreSubscriptionTaken(gifts, "apple"));
  EXPECT_TRUE(giftStoreSubscriptionTaken(gifts, "googleplay"));
  EXPECT_FALSE(giftStoreSubscriptionTaken({}, "apple"));
}

}  // namespace
}  // namespace quelvo

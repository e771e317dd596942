// The referral records read from the backend's JSON, and the invite tariff prices.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/referral.h"

namespace quelvo {
namespace {

using json = nlohmann::json;

// A summary in loose form: numbers as text, padded and capitalised names, and list entries that
// have to be dropped. The expected values in the first test follow from it line by line.
json validSummary() {
  return {{"code", "QV42"},
          {"link", "https://quelvovpn.com/r/QV42"},
          {"tier", "3"},
          {"rate_bps", 1250.9},
          {"balance", "12.5"},
          {"can_spend", "true"},
          {"invite_plan", " Shared "},
          {"invite_plans",
           {{{"plan", " Shared "}, {"available", false}, {"reason", " sold_out "}},
            {{"plan", ""}, {"available", true}},
            {{"plan", "choice"}, {"available", true}, {"reason", "  "}}}},
          {"tiers",
           {{{"level", 1}, {"min_count", 0}, {"rate_bps", 500}},
            {{"level", 0}, {"rate_bps", 700}},
            {{"level", 2}, {"rate_bps", 0}}}},
          {"reserved_payments", {{{"invoice_id", "9041"}, {"bonus_amount", 3.5}}, 7}},
          {"invitee_promo", {{"code", " spring "}, {"percent", 20}, {"enabled", true}}}};
}

TEST(ReferralRecords, ASummaryNeedsACodeAndReadsLeniently) {
  // The code is the one thing asked for here: an empty or null one gives no record, even with a
  // balance beside it.
  EXPECT_FALSE(ReferralSummary::fromJson({{"code", ""}, {"balance", 5}}));
  EXPECT_FALSE(ReferralSummary::fromJson({{"code", nullptr}, {"balance", 5}}));
  const auto person =
      ReferralPerson::fromJson({{"email_masked", nullptr}, {"joined_at", "2026-12-20T09:30:00Z"}});
  ASSERT_TRUE(person);
  EXPECT_EQ(person->emailMasked, "");
  EXPECT_FALSE(ReferralSummary::fromJson(json::array()));
  const auto s = ReferralSummary::fromJson(validSummary());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->tier, 3);
  // The fraction is cut, not rounded: 1250.9 becomes 1250.
  EXPECT_EQ(s->rateBps, 1250);
  EXPECT_EQ(s->ratePercent(), "12.5%");
  EXPECT_DOUBLE_EQ(s->balance, 12.5);
  // Numbers may come as text, but a flag has to be a real boolean: the text "true" reads as false.
  EXPECT_FALSE(s->canSpend);
  EXPECT_EQ(s->holdDays, 0);  // absent in a valid summary: no default
  EXPECT_DOUBLE_EQ(s->minPayout, 0.0);
  EXPECT_EQ(s->invitePlan, "shared");
  // Three plans are listed and the one with an empty name is dropped. The blank reason of "choice"
  // counts as no reason.
  ASSERT_EQ(s->invitePlans.size(), 2u);
  EXPECT_EQ(s->invitePlans[0].plan, "shared");
  EXPECT_EQ(s->invitePlanReason("shared"), "sold_out");
  EXPECT_FALSE(s->invitePlans[1].reason);
  EXPECT_FALSE(s->invitePlanAvailable("shared"));
  EXPECT_TRUE(s->invitePlanAvailable("choice"));
  EXPECT_TRUE(s->invitePlanAvailable("personal"));  // an options list that does not name it
  // Level 0 and rate 0 each rule a tier out, which leaves one of three. In the same way the bare 7
  // among the reserved payments is skipped without losing its neighbour.
  ASSERT_EQ(s->tiers.size(), 1u);
  ASSERT_EQ(s->reservedPayments.size(), 1u);
  EXPECT_EQ(s->reservedPayments[0].invoiceId, 9041);
  ASSERT_TRUE(s->inviteePromo);
  EXPECT_EQ(s->inviteePromo->code, "SPRING");
  EXPECT_FALSE(s->weeklyPayout);
}

TEST(ReferralRecords, TheEmptySummaryHasTheProgrammesDefaults) {
  // These defaults stand in for a summary as a whole. They do not fill gaps in a valid one, where
  // absent hold days and minimum payout read as 0.
  const ReferralSummary& empty = ReferralSummary::empty();
  EXPECT_EQ(empty.ratePercent(), "5%");
  EXPECT_EQ(empty.holdDays, 30);
  EXPECT_DOUBLE_EQ(empty.minPayout, 10.0);
  EXPECT_EQ(empty.tier, 1);
  EXPECT_TRUE(empty.invitePlanAvailable("personal"));
  EXPECT_FALSE(empty.invitePlanAvailable("shared"));
}

TEST(ReferralRecords, PercentsPromosWalletsAndKinds) {
  // One decimal at most, and none when it would be zero: 1234 is 12.34 percent and shows as 12.3%.
  const std::vector<std::pair<int64_t, std::string>> percents = {
      {500, "5%"}, {1250, "12.5%"}, {1234, "12.3%"}, {0, "0%"}, {10000, "100%"}};
  for (const auto& [bps, text] : percents) EXPECT_EQ(referral_json::percent(bps), text);

  // A percent of 0 or 100 and a blank code each void the promo; 99 is still accepted below.
  for (const json& promo :
       {json{{"code", "A"}, {"percent", 100}}, json{{"code", "A"}, {"percent", 0}},
        json{{"code", " "}, {"percent", 20}}})
    EXPECT_FALSE(ReferralInviteePromo::fromJson(promo)) << promo;
  EXPECT_EQ(ReferralInviteePromo::fromJson({{"code", "a1"}, {"percent", "99"}})->percent, 99);

  const json wallet = {{"set", true}, {"address", " 123456789012 "}};
  const json zero = {{"threshold", 0}};
  // A threshold of 0 means no weekly payout, even with a wallet set.
  EXPECT_FALSE(ReferralWeeklyPayout::fromJson(&zero, &wallet));
  const json weekly = {{"threshold", "25"}};
  auto twelve = ReferralWeeklyPayout::fromJson(&weekly, &wallet);
  ASSERT_TRUE(twelve);
  // The address is trimmed first. Up to 12 characters it is shown whole; at 13 it shrinks to its
  // first and last four.
  EXPECT_EQ(twelve->walletShort(), "123456789012");
  const json thirteen = {{"set", true}, {"address", "1234567890123"}};
  EXPECT_EQ(ReferralWeeklyPayout::fromJson(&weekly, &thirteen)->walletShort(), "1234…0123");
  const json unset = {{"set", "true"}, {"address", "1234567890123"}};
  // The payout itself remains; the address is dropped because "set" is text, not a boolean.
  EXPECT_FALSE(ReferralWeeklyPayout::fromJson(&weekly, &unset)->walletAddress);

  const json reward = {{"id", 1}, {"kind", "FIRST"}, {"created_at", "2026-01-02 03:04:05"}};
  const auto read = ReferralReward::fromJson(reward);
  ASSERT_TRUE(read);
  // The kind is matched by exact case, so "FIRST" is unknown and left empty, yet the reward is
  // kept. With no status it counts as pending.
  EXPECT_FALSE(read->kind);
  EXPECT_TRUE(read->isPending());
  EXPECT_FALSE(ReferralReward::fromJson({{"id", 1}, {"kind", "first"}}));  // no date, not listed
  const auto payout = ReferralPayout::fromJson({{"id", 3}, {"requested_at", "2026-01-02"}});
  ASSERT_TRUE(payout);
  EXPECT_TRUE(payout->isOpen());
  EXPECT_FALSE(ReferralPerson::fromJson({{"joined_at", "soon"}}));
}

TEST(ReferralRecords, InviteTariffPricesPickTheCheapestMonthAndFormatInCents) {
  const std::vector<VpnPricingSource> sources = {
      {12, "30", "USD", "40", "USD", true},    {1, "5.99", "USD", "8.99", "USD", true},
      {1, "4.99", "USD", "7.99", "EUR", true}, {1, "3.99", "EUR", "2.00", "USD", true},
      {1, "0", "USD", "6.99", "USD", false},
  };
  // Rows for one month compete. Personal: 5.99 and 4.99 remain, as 3.99 is in EUR and 0 is no
  // price. Shared: 8.99 and 2.00 remain, as 7.99 is in EUR and 6.99 is unavailable. The 2.00 sits
  // in a row whose personal price is in EUR, so each currency is judged by itself.
  const InviteTariffPrices prices = InviteTariffPrices::fromCatalog(sources);
  EXPECT_EQ(prices.currency, "USD");
  EXPECT_EQ(prices.personal, 4.99);
  EXPECT_EQ(prices.shared, 2.00);
  EXPECT_EQ(prices.format(prices.personal, 20), "$3.99");
  EXPECT_EQ(prices.format(std::nullopt), std::nullopt);
  const InviteTariffPrices eur{2.99, std::nullopt, "eur"};
  // 2.99 less 15 percent is 2.5415. The lower-case code gets no symbol and follows the amount as
  // given.
  EXPECT_EQ(eur.format(eur.personal, 15), "2.54 eur");
  // Half a cent rounds away from zero.
  EXPECT_EQ(eur.format(-0.125), "-0.13 eur");
  // Catalogue prices at the edge of 64-bit cents: exact, or none when the cents do not fit.
  EXPECT_EQ(prices.format(1e16, 25), "$7500000000000000.00");
  // 9e16 is 9e18 cents, just under the 64-bit limit of about 9.22e18; 1e17 would be 1e19 and gives
  // no text.
  EXPECT_EQ(prices.format(9e16, 99), "$900000000000000.00");
  EXPECT_EQ(prices.format(1e17, 25), std::nullopt);
  EXPECT_EQ(InviteTariffPrices::fromCatalog({}).currency, "USD");
}

}  // namespace
}  // namespace quelvo

// The programme guide's lines: levels in ascending order, the first-payment variants, the current
// level and the money line; the card starts collapsed.
#include <gtest/gtest.h>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/referral_program_guide.h"

namespace quelvo::testing {
namespace {

using Look = ReferralGuideLine::Look;

ReferralSummary guideSummary(int64_t firstBps) {
  ReferralSummary s;
  s.tier = 2;
  s.firstPaymentRateBps = firstBps;
  s.holdDays = 14;
  s.minPayout = 20;
  s.tiers = {{.level = 3, .minCount = 10, .rateBps = 1500},
             {.level = 1, .minCount = 0, .rateBps = 500},
             {.level = 2, .minCount = 3, .rateBps = 1250}};
  return s;
}

std::vector<std::string> texts(const std::vector<ReferralGuideLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

TEST(ReferralGuide, LevelsAscendWithTheCurrentOneMarked) {
  const auto lines = referralGuideLines(guideSummary(0));
  const std::vector<std::string> expected{
      tr("referral_guide_invite"),
      tr("referral_guide_count"),
      tr("referral_guide_levels"),
      tr("referral_tier_badge", {{"level", "1"}}),
      tr("referral_guide_start", {{"count", "0"}, {"rate", "5%"}}),
      tr("referral_tier_badge", {{"level", "2"}}),
      tr("referral_guide_threshold", {{"count", "3"}, {"rate", "12.5%"}}),
      tr("referral_guide_current"),
      tr("referral_tier_badge", {{"level", "3"}}),
      tr("referral_guide_threshold", {{"count", "10"}, {"rate", "15%"}}),
      tr("referral_guide_rate"),
      tr("referral_guide_money", {{"days", "14"}, {"minimum", "20.00 USD"}}),
  };
  EXPECT_EQ(texts(lines), expected);
  EXPECT_EQ(lines[3].look, Look::level);
  EXPECT_EQ(lines[7].look, Look::current);
}

TEST(ReferralGuide, AFirstPaymentRateAddsItsLineAndTheRepeatTexts) {
  const auto lines = texts(referralGuideLines(guideSummary(750)));
  const auto has = [&lines](const std::string& t) {
    return std::find(lines.begin(), lines.end(), t) != lines.end();
  };
  EXPECT_TRUE(has(tr("referral_guide_first", {{"rate", "7.5%"}})));
  EXPECT_TRUE(has(tr("referral_guide_start_repeat", {{"count", "0"}, {"rate", "5%"}})));
  EXPECT_TRUE(has(tr("referral_guide_threshold_repeat", {{"count", "3"}, {"rate", "12.5%"}})));
  EXPECT_TRUE(has(tr("referral_guide_rate_v2")));
  EXPECT_FALSE(has(tr("referral_guide_rate")));
}

TEST(ReferralGuide, StartsCollapsedAndOpensOnItsHeader) {
  WidgetTester tester;
  tester.pumpWidget(ReferralProgramGuide(guideSummary(0)));
  EXPECT_FALSE(tester.findText(tr("referral_guide_invite")));
  tester.tap(Key("referral-guide-header"));
  tester.pump();
  EXPECT_TRUE(tester.findText(tr("referral_guide_invite")));
}

}  // namespace
}  // namespace quelvo::testing

// The programme guide's lines: levels in ascending order, the first-payment variants, the current
// level and the money line; the card starts collapsed.
#include <gtest/gtest.h>

#include <algorithm>

#include "localization/translations.h"
#include "testing/widget_tester.h"
#include "widgets/referral_program_guide.h"

namespace quelvo::testing {
namespace {

using Look = ReferralGuideLine::Look;

// Feeds small summaries to the function that lists the guide's lines and compares the texts in
// order, then pumps the card itself to check that it opens. Rates are in basis points, so 1250
// reads as 12.5%. The levels are given as 3, 1, 2 and have to come out ascending. The
// first-payment rate is the parameter because a rate above zero switches several lines to other
// texts.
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
  // Each level gives a badge line and then its condition. Level 1 needs 0 friends and so takes the
  // start text instead of a threshold. The summary's tier is 2, so the "current" line follows
  // level 2's condition.
  const std::vector<std::string> expected{
      tr("referral_guide_invite"),
      tr("referral_guide_count"),
      tr("referral_guide_levels"),
      tr("referral_tier_badge", {{"level", "1"}}),
      tr("referral_guide_start", {{"count", "0"}, {"rate", "5%"}}),
      tr("referral_tier_badge", {{"level", "2"}}),
      trPlural("referral_guide_threshold", 3, {{"count", "3"}, {"rate", "12.5%"}}),
      tr("referral_guide_current"),
      tr("referral_tier_badge", {{"level", "3"}}),
      trPlural("referral_guide_threshold", 10, {{"count", "10"}, {"rate", "15%"}}),
      tr("referral_guide_rate"),
      trPlural("referral_guide_money", 14, {{"days", "14"}, {"minimum", "20.00 USD"}}),
  };
  EXPECT_EQ(texts(lines), expected);
  // Index 3 is level 1's badge, after the three opening lines; index 7 is the "current" line after
  // level 2.
  EXPECT_EQ(lines[3].look, Look::level);
  EXPECT_EQ(lines[7].look, Look::current);
}

// A level's friends and the hold's days read in the form their number takes, in each language.
TEST(ReferralGuide, CountsReadInTheirPluralForm) {
  // Russian picks the form by the last digits: 21 takes the form used with 1, while 5 takes the
  // plural one. A null money text means that line is not checked for the case.
  const struct {
    const char* code;
    int64_t friends;
    int64_t days;
    const char* level;
    const char* money;
  } cases[] = {
      {"en", 1, 1, "From 1 friend: 5% of every payment.",
       "Rewards are held for 1 day, then you can withdraw them from 20.00 USD."},
      {"en", 3, 14, "From 3 friends: 5% of every payment.",
       "Rewards are held for 14 days, then you can withdraw them from 20.00 USD."},
      {"de", 1, 1, "Ab 1 Freund: 5% jeder Zahlung.",
       "Pr\u00E4mien werden 1 Tag zur\u00FCckgehalten, danach kannst du sie ab 20.00 USD "
       "auszahlen lassen."},
      {"ru", 21, 14,
       "\u041E\u0442 21 \u0434\u0440\u0443\u0433\u0430: 5% \u043E\u0442 \u043A\u0430\u0436"
       "\u0434\u043E\u0433\u043E \u043F\u043B\u0430\u0442\u0435\u0436\u0430.",
       nullptr},
      {"ru", 5, 14,
       "\u041E\u0442 5 \u0434\u0440\u0443\u0437\u0435\u0439: 5% \u043E\u0442 \u043A\u0430"
       "\u0436\u0434\u043E\u0433\u043E \u043F\u043B\u0430\u0442\u0435\u0436\u0430.",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + std::to_string(c.friends));
    // The locale is shared by the process and must be set before the lines are built, since they
    // are translated at that moment.
    Translations::setLocale(LocaleTag::parse(c.code));
    ReferralSummary s = guideSummary(0);
    s.holdDays = c.days;
    // A single level with at least 1 friend, so the threshold text is used and not the start text;
    // 500 basis points give the 5% in every case.
    s.tiers = {{.level = 2, .minCount = c.friends, .rateBps = 500}};
    const auto lines = texts(referralGuideLines(s));
    // On failure this prints the level's condition: three opening lines, the badge at index 3, the
    // condition at index 4.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.level), lines.end()) << lines[4];
    if (c.money) {
      // The money line closes the guide, so it is read from the end.
      EXPECT_EQ(lines.back(), c.money);
    }
  }
  // Puts the language back for the tests that follow.
  Translations::resetForTest();
}

TEST(ReferralGuide, AFirstPaymentRateAddsItsLineAndTheRepeatTexts) {
  // 750 basis points read as 7.5%. The levels keep their own rates, but their lines change to the
  // "repeat" texts.
  const auto lines = texts(referralGuideLines(guideSummary(750)));
  const auto has = [&lines](const std::string& t) {
    return std::find(lines.begin(), lines.end(), t) != lines.end();
  };
  EXPECT_TRUE(has(tr("referral_guide_first", {{"rate", "7.5%"}})));
  EXPECT_TRUE(has(tr("referral_guide_start_repeat", {{"count", "0"}, {"rate", "5%"}})));
  EXPECT_TRUE(
      has(trPlural("referral_guide_threshold_repeat", 3, {{"count", "3"}, {"rate", "12.5%"}})));
  EXPECT_TRUE(has(tr("referral_guide_rate_v2")));
  // The newer rate text replaces the plain one; the two must not appear together.
  EXPECT_FALSE(has(tr("referral_guide_rate")));
}

TEST(ReferralGuide, StartsCollapsedAndOpensOnItsHeader) {
  WidgetTester tester;
  tester.pumpWidget(ReferralProgramGuide(guideSummary(0)));
  // While collapsed, the lines are not in the tree at all, so finding the first one is enough to
  // tell open from closed.
  EXPECT_FALSE(tester.findText(tr("referral_guide_invite")));
  tester.tap(Key("referral-guide-header"));
  tester.pump();
  EXPECT_TRUE(tester.findText(tr("referral_guide_invite")));
}

}  // namespace
}  // namespace quelvo::testing

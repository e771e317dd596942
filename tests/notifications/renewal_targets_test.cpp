/*
 * Checks the rules that read a renewal target out of notification payloads and data, and the small
 * rules that tidy prices, decide who owns a reminder and choose what a tap does. Each test passes
 * literal values to free functions and compares the results, so there is no fixture and no order
 * between the tests. A payload is a prefix and a service id joined by a colon, with an optional
 * suffix for automatic renewal. The rejected inputs matter as much as the accepted ones, because
 * they mark the edges of each rule.
 */
#include "services/notifications/renewal_targets.h"

#include <gtest/gtest.h>

#include "services/notifications/reminder_plan.h"

namespace quelvo {
namespace {

TEST(RenewalTargets, PayloadsGiveTheirServiceOnlyForAValidId) {
  struct Case {
    std::optional<std::string> payload;
    std::optional<std::string> id;
  };
  // An id is digits without a leading zero, so "0" and "0123" fail; nineteen digits pass and
  // twenty do not. The suffix must be lower case and may appear once. One bad part rejects the
  // whole payload: "service_renewal:123:AUTORENEW" does not fall back to 123.
  const std::vector<Case> cases = {
      {"service_renewal:123:autorenew", "123"},
      {"service_renewal:123", "123"},
      {"renew:45", "45"},
      {"service_renewal:0", std::nullopt},
      {"service_renewal:0123", std::nullopt},
      {"service_renewal:12345678901234567890", std::nullopt},
      {"service_renewal:1234567890123456789", "1234567890123456789"},
      {"service_renewal:123:AUTORENEW", std::nullopt},
      {"service_renewal:123:autorenew:autorenew", std::nullopt},
      {"renew:abc", std::nullopt},
      {"home", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(renewalServiceId(c.payload), c.id) << c.payload.value_or("-");
  // The builder gives the same form as the first case above, so its output can be read back.
  EXPECT_EQ(renewalAutorenewPayload("9"), "service_renewal:9:autorenew");
}

TEST(RenewalTargets, AutomaticRenewalIsWantedOnlyForServiceRenewalPayloadsOrTheOffer) {
  EXPECT_TRUE(renewalWantsAutorenew({{"payload", "service_renewal:123:autorenew"}}));
  // The suffix has no effect after the short "renew:" prefix; that form needs the separate offer
  // field, as in the last line.
  EXPECT_FALSE(renewalWantsAutorenew({{"payload", "renew:5:autorenew"}}));
  EXPECT_FALSE(renewalWantsAutorenew({{"payload", "service_renewal:5"}}));
  EXPECT_TRUE(renewalWantsAutorenew({{"payload", "renew:5"}, {"renewal_offer", "autorenew"}}));
}

TEST(RenewalTargets, NoticeDataFallsBackToTheServiceIdOfARenewalNotice) {
  EXPECT_EQ(renewalTargetFromData({{"category", "renewal"}, {"service_id", "77"}}), "77");
  EXPECT_EQ(renewalTargetFromData({{"action", "service_renewal"}}), std::nullopt);
  EXPECT_EQ(renewalTargetFromData({{"category", "checkout"}, {"service_id", "77"}}), std::nullopt);
  // A payload with a usable id comes first: 8 is taken and the service id 77 is ignored. The
  // service id alone counts only when the notice is about a renewal.
  EXPECT_EQ(renewalTargetFromData({{"payload", "renew:8"}, {"service_id", "77"}}), "8");
}

TEST(RenewalTargets, OnlyGiftRenewalsAreReportedWithTheirIdAsItCame) {
  EXPECT_TRUE(isGiftRenewal({{"template", "notif_gift_ending_3d"}}));
  EXPECT_TRUE(isGiftRenewal({{"template", "gift_ending"}}));
  EXPECT_FALSE(isGiftRenewal({{"payload", "service_renewal:5"}}));
  // An id made of digits is reported as a JSON number and other text as a string, so 42 has no
  // quotes and "abc" keeps them.
  const auto numeric = giftRenewTapProps({{"payload", "renew:42"}}, "42");
  ASSERT_TRUE(numeric);
  EXPECT_EQ(numeric->dump(), R"({"service_id":42})");
  const auto text = giftRenewTapProps({{"payload", "renew:abc"}}, "abc");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->dump(), R"({"service_id":"abc"})");
  EXPECT_FALSE(giftRenewTapProps({{"payload", "service_renewal:42"}}, "42"));
}

TEST(ReminderRules, TidyPriceRoundsLongFractionsWithTheirSeparator) {
  EXPECT_EQ(tidyPrice("12.34567 USD"), "12.35 USD");
  // Rounding carries into the whole part, so 1,99999 becomes 2,00 and keeps its comma. Three
  // decimals, as in 9.999, are left as they are.
  EXPECT_EQ(tidyPrice("1,99999"), "2,00");
  EXPECT_EQ(tidyPrice("9.999"), "9.999");
  EXPECT_EQ(tidyPrice("from 3.00001 to 4,12345 EUR"), "from 3.00 to 4,12 EUR");
  EXPECT_EQ(tidyPrice(""), "");
}

TEST(ReminderRules, ServerOwnershipByKeyThenCategoryExceptExplicitKeys) {
  const std::set<std::string> renewal{"renewal"};
  EXPECT_TRUE(reminderServerOwns("renewal_countdown", ReminderCategory::renewal, renewal));
  // Keys such as "trial_ending:5" and "deletion:5" are owned only when listed themselves, even
  // though their category is in the set. "renewal_countdown" is not listed either but follows its
  // category. An empty key is never owned.
  EXPECT_FALSE(reminderServerOwns("trial_ending:5", ReminderCategory::renewal, renewal));
  EXPECT_FALSE(reminderServerOwns("deletion:5", ReminderCategory::renewal, renewal));
  EXPECT_FALSE(reminderServerOwns("", ReminderCategory::renewal, renewal));
  EXPECT_TRUE(reminderServerOwns("trial_ending:5", ReminderCategory::renewal, {"trial_ending:5"}));
  // The listed key is compared together with its id, so owning 5 says nothing about 6.
  EXPECT_FALSE(reminderServerOwns("trial_ending:6", ReminderCategory::renewal, {"trial_ending:5"}));
}

TEST(ReminderRules, TapsOnCheckoutPayloadsOfferTheCheckout) {
  EXPECT_EQ(reminderTapAction(true, "catalog"), ReminderTapAction::showTextWithCheckout);
  EXPECT_EQ(reminderTapAction(true, "checkout:12"), ReminderTapAction::showTextWithCheckout);
  EXPECT_EQ(reminderTapAction(true, "checkout"), ReminderTapAction::showTextWithCheckout);
  EXPECT_EQ(reminderTapAction(true, "home"), ReminderTapAction::showText);
  // With the first argument false even a checkout payload does nothing, so that flag is decided
  // before the payload.
  EXPECT_EQ(reminderTapAction(false, "catalog"), ReminderTapAction::nothing);
}

}  // namespace
}  // namespace quelvo

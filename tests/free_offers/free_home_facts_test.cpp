// Home's free facts as its load left them: none without capabilities, prices only once the
// payment route answered for the current upsell, the blocked text and the policy flags.
#include <gtest/gtest.h>

#include "foundation/scheduler.h"
#include "pages/home/view/home_free_facts.h"
#include "services/free_vpn/free_vpn_error.h"

namespace quelvo {
namespace {

TEST(FreeHomeFacts, HomeShowsTheTariffAsItsLoadResolvedIt) {
  ScopedFakeScheduler clock;
  HomeTrialFields trial;
  EXPECT_FALSE(homeFreeFactsOf(trial));

  auto upsell = std::make_shared<FreeUpsell>();
  upsell->currency = "USD";
  upsell->sharedMonth = "$2.99";
  upsell->firstHourPromoCode = "BLUM83";
  FreeVpnCapabilities caps;
  caps.blockedReason = "free_paused";
  caps.uiPolicy.upsellHomeStrip = false;
  caps.uiPolicy.upsellSpeedMbps = 250;
  FreeVpnLimits limits;
  limits.rateMbps = 10;
  limits.maxClients = 30;
  limits.freeDaysLeft = 12;
  caps.limits = limits;
  caps.upsell = upsell;
  trial._freeCapabilities = std::make_shared<const FreeVpnCapabilities>(caps);

  // The route's answer is still out: no prices yet, the rest is there.
  auto f = homeFreeFactsOf(trial);
  ASSERT_TRUE(f && f->capabilities);
  EXPECT_FALSE(f->capabilities->ready);
  EXPECT_EQ(f->capabilities->blockedText,
            FreeVpnError::describeBlocked(trial._freeCapabilities.get()).display());
  EXPECT_EQ(f->limits()->freeDaysLeft, std::optional<int>(12));
  EXPECT_EQ(f->upsellHomeStrip, std::optional<bool>(false));
  EXPECT_EQ(f->upsellSpeedMbps, std::optional<int>(250));
  EXPECT_EQ(f->upsell.firstHourPromoCode, std::optional<std::string>("BLUM83"));
  EXPECT_EQ(f->upsell.view.sharedMonthSum(), std::nullopt);

  trial._routeUpsellSource = upsell;
  trial._routeUpsell = upsell;
  f = homeFreeFactsOf(trial);
  EXPECT_EQ(f->upsell.view.sharedMonthSum(), std::optional<std::string>("$2.99"));
  EXPECT_EQ(f->upsell.record, upsell);
}

}  // namespace
}  // namespace quelvo

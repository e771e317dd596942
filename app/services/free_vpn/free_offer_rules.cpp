#include "services/free_vpn/free_offer_rules.h"

#include <chrono>

#include "utils/service_dates.h"

namespace quelvo {

std::optional<WallTime> freeFirstHourOfferDeadline(const FreeVpnLimits* limits,
                                                   const FreeUpsell* upsell, WallTime now) {
  if ((limits && limits->freeUnlockedByPaid) || (upsell && upsell->suppressUpsell))
    return std::nullopt;
  std::string explicitEnd;
  if (upsell && !upsell->firstHourOfferUntil.empty())
    explicitEnd = upsell->firstHourOfferUntil;
  else if (limits && limits->firstHourOfferUntil)
    explicitEnd = *limits->firstHourOfferUntil;
  if (!explicitEnd.empty()) {
    const auto end = parseServiceDate(explicitEnd);
    if (end && *end > now) return end;
    return std::nullopt;
  }
  if (!limits || !limits->freeStartedAt || limits->freeStartedAt->empty()) return std::nullopt;
  const auto started = parseServiceDate(*limits->freeStartedAt);
  if (!started) return std::nullopt;
  const WallTime end = *started + std::chrono::seconds(86'400);
  return end > now ? std::optional<WallTime>(end) : std::nullopt;
}

int64_t freeActiveDays(const FreeVpnLimits* limits, const FreeUpsell* upsell) {
  if (upsell && upsell->activeDays >= 1) return upsell->activeDays;
  if (limits && limits->freeActiveDays) return *limits->freeActiveDays;
  if (limits && limits->freeDaysLeft) return limits->periodDays - *limits->freeDaysLeft + 1;
  return 0;
}

bool shouldShowFreeUsageUpsell(const FreeVpnLimits* limits, const FreeUpsell* upsell, WallTime now,
                               int64_t sessionAndCumulativeBytes) {
  if ((limits && limits->freeUnlockedByPaid) || (upsell && upsell->suppressUpsell)) return false;
  if (freeFirstHourOfferDeadline(limits, upsell, now)) return false;
  return freeActiveDays(limits, upsell) >= kFreeUsageUpsellDays ||
         sessionAndCumulativeBytes >= kFreeUsageUpsellBytes;
}

bool freePeriodExpired(const FreeVpnCapabilities* capabilities) {
  return capabilities && !capabilities->ready() &&
         capabilities->blockedReason == "free_period_expired";
}

}  // namespace quelvo

#pragma once
// When the free tariff's offers show: the first-hour discount's end, the usage card and the
// expired period.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "models/free_vpn_capabilities.h"

namespace quelvo {

inline constexpr int64_t kFreeUsageUpsellBytes = 2'147'483'648;  // 2 GiB
inline constexpr int64_t kFreeUsageUpsellDays = 3;
inline constexpr const char* kFreeFallbackPromoCode = "GLOWX35";
inline constexpr int kFreeFallbackDiscountPct = 20;

// The offer's end, or none: an explicit end that passed or does not parse gives none, never the
// start + 24 h.
std::optional<WallTime> freeFirstHourOfferDeadline(const FreeVpnLimits* limits,
                                                   const FreeUpsell* upsell, WallTime now);
int64_t freeActiveDays(const FreeVpnLimits* limits, const FreeUpsell* upsell);
bool shouldShowFreeUsageUpsell(const FreeVpnLimits* limits, const FreeUpsell* upsell, WallTime now,
                               int64_t sessionAndCumulativeBytes = 0);
bool freePeriodExpired(const FreeVpnCapabilities* capabilities);

}  // namespace quelvo

#pragma once
// The trial offer kept in the preferences for as long as its answer allows, with the last price
// hint, the last eligibility and the last experiment arm, which outlive offers and accounts.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "features/nopay/models/nopay_offer.h"
#include "features/nopay/store/nopay_price.h"
#include "features/nopay/store/nopay_store_prices.h"
#include "foundation/scheduler.h"
#include "foundation/task.h"

namespace quelvo {

inline constexpr const char* kNopayOfferCacheKey = "nopay_offer_cache";
inline constexpr const char* kNopayPriceLastKey = "nopay_price_last";
inline constexpr const char* kNopayLastEligibleKey = "nopay_last_offer_eligible";
inline constexpr const char* kNopayLastArmKey = "nopay_last_offer_arm";
inline constexpr const char* kNopayOfferExposedKey = "nopay_offer_exposed_ms";

struct NopayCachedOffer {
  NopayOffer offer;
  WallTime savedAt;
  Duration age(WallTime now) const { return std::chrono::duration_cast<Duration>(now - savedAt); }
};

int64_t nopayEpochMs(WallTime time);

class NopayOfferCache {
 public:
  // Writes every key the offer touches; fails when a write does.
  Task<void> store(NopayOffer offer, std::string account);
  // The cached offer of that account while within its lifetime; a record of another version
  // is removed. Never fails.
  Task<std::optional<NopayCachedOffer>> read(std::string account);
  static std::chrono::seconds lifetimeOf(const NopayOffer& offer);
  Task<std::optional<NopayCachedPrice>> lastPrice();
  Task<void> clearOffer();
  Task<std::optional<std::string>> lastOfferArm();
  Task<bool> lastOfferEligible();
};

NopayCardState nopayCardStateFor(const NopayOffer& offer);

}  // namespace quelvo

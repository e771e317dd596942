#pragma once
// The cards that sell the paid tariffs from inside the free tariff: the standing upsell, the
// usage card, the first-hour discount with its countdown and the free period's status. None
// navigates or records: every action is the host's callback.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "foundation/scheduler.h"
#include "foundation/test_mode.h"
#include "models/free_vpn_capabilities.h"
#include "widgets/element.h"

namespace quelvo {

using FreeCallback = std::function<void()>;

struct FreeUpsellCardOptions {
  FreeUpsellPtr upsell;
  int64_t speedMbps = 400;
  FreeCallback onCompare, onShared, onPersonal, onTrial;
};
// The badge line: the trial, the paid speed, the shared price when known and the standing promo.
std::string freeUpsellBadge(const FreeUpsellCardOptions& o);
Widget FreeUpsellCard(FreeUpsellCardOptions o);

struct FreeUsageUpsellCardOptions {
  FreeUpsellPtr upsell;
  std::string code;     // the code the host applies; empty: "GLOWX35"
  int discountPct = 0;  // below 1: 20
  FreeCallback onPersonal, onShared;
};
Widget FreeUsageUpsellCard(FreeUsageUpsellCardOptions o);

struct FreeFirstHourTexts {
  std::string badge, title, body, personal;
};
inline constexpr auto kFreeFirstHourVariantFrom = std::chrono::minutes(1380);
// "hh:mm:ss" of the whole seconds left, 0 at least and 24:00:00 at most.
std::string freeFirstHourRemaining(std::chrono::seconds left);
FreeFirstHourTexts freeFirstHourTexts(const std::string& languageCode, std::chrono::seconds left,
                                      const std::string& code, int discountPct,
                                      const std::optional<std::string>& sharedPrice);

struct FreeFirstHourOfferCardOptions {
  WallTime deadline;
  FreeCallback onPersonal, onShared;
  std::string promoCode;  // empty: "GLOWX35"
  int discountPct = 0;    // below 1: 20
  FreeUpsellPtr upsell;
};
// Rebuilds every second while mounted; off in test mode unless forced.
TestModeSwitch& freeFirstHourTicker();
Widget FreeFirstHourOfferCard(FreeFirstHourOfferCardOptions o);

enum class FreePeriodLook { unlocked, expiring, active };
struct FreePeriodFacts {
  int64_t period = 30, left = 30;
  FreePeriodLook look = FreePeriodLook::active;
  double bar = 1.0;
};
FreePeriodFacts freePeriodFacts(const FreeVpnLimits& limits);

struct FreePeriodStatusCardOptions {
  FreeVpnLimits limits;
  FreeCallback onShared, onPersonal;
  std::optional<std::string> route;
  FreeUpsellPtr upsell;
};
Widget FreePeriodStatusCard(FreePeriodStatusCardOptions o);

}  // namespace quelvo

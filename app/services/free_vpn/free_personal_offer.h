#pragma once
// The offers every free view shares: prices hidden where the payment route may not sell, the
// personal plan's offer (its store trial or its price), the shared plan's label, and a dollar
// price turned into a hint in a local currency.
#include <optional>
#include <string>

#include "foundation/task.h"
#include "models/free_vpn_capabilities.h"

namespace quelvo {

struct PersonalOffer {
  std::string label;
  bool trial = false;
  bool operator==(const PersonalOffer&) const = default;
};

// None for none; prices kept where the gateway sells, else (also when asking fails) dropped.
Task<FreeUpsellPtr> upsellForRoute(FreeUpsellPtr upsell);
// The trial when the upsell offers it and `trialAllowed` (the alternative offer a link named is
// none or the trial); else the personal price, else the price-less text.
PersonalOffer personalOfferFor(const FreeUpsell* upsell, bool trialAllowed = true);
std::string sharedOfferLabel(const FreeUpsell* upsell);

// "11 100 ₽" with U+202F between groups and U+00A0 before the sign; none for bad numbers.
std::optional<std::string> rubFromUsd(double usd, double rate);
// The amount in a local currency, by its sign or its code; none for USD or bad numbers.
std::optional<std::string> localCurrencyFromUsd(const std::string& currency, double usd,
                                                double rate);

}  // namespace quelvo

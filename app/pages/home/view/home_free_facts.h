#pragma once
// The free tariff's facts that home's strips, caption and cards read, taken from what home's
// load found: the capabilities, their interface policy and the upsell as the payment route shows
// it, and the offers' decisions at the scheduler's wall time.
#include <optional>

#include "pages/home/home_model.h"
#include "pages/home/view/sheet_facts.h"

namespace quelvo {

// None until capabilities are known.
std::optional<HomeFreeFacts> homeFreeFactsOf(const HomeTrialFields& trial);

}  // namespace quelvo

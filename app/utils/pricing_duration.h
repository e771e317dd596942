#pragma once
// The length of a catalogue price in months, read from its term and period texts.
#include <optional>
#include <string_view>

#include "models/pricing_model.h"

namespace quelvo {

// A whole term above 0 with a period beginning "year" or "month"; else the first "<n> month(s)"
// or "<n> year(s)" in "<term> <period>"; else 0.
int pricingDurationMonths(const Pricing& price);

// The number before the first `unit` ("month", "year") in text, allowing blanks between.
std::optional<int> _durationBefore(std::string_view text, std::string_view unit);

}  // namespace quelvo

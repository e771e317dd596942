#pragma once
// The trial's text helpers: its translated texts under "nopay.a.", price sentences with their
// built-in texts, countdowns, clock times, durations and the names of the connectivity checks.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "features/nopay/checks/nopay_check_run.h"
#include "features/nopay/store/nopay_price.h"
#include "localization/translations.h"

namespace quelvo {

std::string npTr(std::string_view key, const TrNamedArgs& args = {});
// The translation of the line, or its built-in text when the key has none.
std::string npPrice(const NopayPriceLine& line);
// "MM:SS" with at least two minute digits; minutes are not capped; negative counts as 0.
std::string npCountdown(int64_t seconds);
// Local "HH:mm".
std::string npClock(std::chrono::system_clock::time_point time);
std::string npDuration(int64_t seconds);
std::string npCheckName(NopayCheckCategory category, std::string_view country);

}  // namespace quelvo

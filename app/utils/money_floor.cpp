/*
 * Formats an amount by flooring it to integer cents and splitting those into units and remainder,
 * which avoids rounding by the formatter.
 */
#include "utils/money_floor.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

namespace quelvo {

std::string formatMoneyFloor(double amount) {
  if (!std::isfinite(amount) || amount <= 0) return "0";
  // The small addition keeps 0.29 (stored as 0.28999...) at 29 cents.
  const double cents = std::floor(amount * 100 + 0.000001);
  // Keeps the cast within int64_t range; doubles this large have no fraction to lose.
  if (!std::isfinite(cents) || cents >= 9.0e18) return fmt::format("{:.0f}", std::floor(amount));
  const auto whole = static_cast<int64_t>(cents);
  const int64_t units = whole / 100;
  const int64_t rest = whole % 100;
  if (rest == 0) return std::to_string(units);
  // Two digits keep 505 cents as "5.05", not "5.5".
  return fmt::format("{}.{:02d}", units, rest);
}

}  // namespace quelvo

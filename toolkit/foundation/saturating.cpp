#include "foundation/saturating.h"

#include <cmath>

namespace quelvo {

namespace {
// 2^63 is exact as a double; anything from it on (or below its negative) is out of range.
std::optional<int64_t> int64Within(double whole) {
  constexpr double kLimit = 9223372036854775808.0;
  if (!std::isfinite(whole) || whole >= kLimit || whole < -kLimit) return std::nullopt;
  return static_cast<int64_t>(whole);
}
}  // namespace

std::optional<int64_t> roundedInt64(double value) { return int64Within(std::round(value)); }

std::optional<int64_t> truncatedInt64(double value) { return int64Within(std::trunc(value)); }

std::optional<int64_t> minorUnits(double amount) { return roundedInt64(amount * 100.0); }

}  // namespace quelvo

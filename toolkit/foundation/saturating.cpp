#include "foundation/saturating.h"

#include <cmath>

namespace quelvo {

std::optional<int64_t> minorUnits(double amount) {
  if (!std::isfinite(amount)) return std::nullopt;
  const double scaled = std::round(amount * 100.0);
  // 2^63 is exact as a double; anything from it on (or below its negative) is out of range.
  constexpr double kLimit = 9223372036854775808.0;
  if (scaled >= kLimit || scaled < -kLimit) return std::nullopt;
  return static_cast<int64_t>(scaled);
}

}  // namespace quelvo

#include "utils/largest_key.h"

namespace quelvo {

// Starting from 0 with a strict comparison skips zero and negative values and keeps the earlier of
// two equals.
std::optional<std::string> keyOfLargest(
    const std::vector<std::pair<std::string, int64_t>>& entries) {
  std::optional<std::string> best;
  int64_t bestValue = 0;
  for (const auto& [key, value] : entries) {
    if (value > bestValue) {
      best = key;
      bestValue = value;
    }
  }
  return best;
}

}  // namespace quelvo

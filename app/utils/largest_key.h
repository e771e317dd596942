#pragma once
// The leading entry of a small keyed list of numbers (counts, times in milliseconds).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quelvo {

// The key of the largest value above zero; on a tie the one listed first; none when no value is
// above zero.
std::optional<std::string> keyOfLargest(
    const std::vector<std::pair<std::string, int64_t>>& entries);

}  // namespace quelvo

#pragma once
// A line of facts put together from the ones that are known.
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// The non-empty parts in order, with the separator between each two; empty when none is.
std::string joinNonEmpty(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace quelvo

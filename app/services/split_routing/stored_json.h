#pragma once
// Split routing keeps JSON texts in the preferences file, which anything on the device may have
// written: they are decoded with a nesting cap, and a text that fails gives nothing.
#include <cstddef>
#include <optional>
#include <string_view>

#include "models/record_json.h"

namespace quelvo {

// Deeper than any record split routing stores.
inline constexpr std::size_t kStoredJsonMaxDepth = 32;

// True when brackets outside strings nest deeper than `limit`; one pass over the text.
bool storedJsonNestsDeeperThan(std::string_view text, std::size_t limit);
// The decoded text, or nothing when it is not JSON or nests deeper than kStoredJsonMaxDepth.
std::optional<RecordJson> decodeStoredJson(std::string_view text);

}  // namespace quelvo

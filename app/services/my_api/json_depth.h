#pragma once
// Outside JSON is copied and walked by recursive code (conversions, dumps, record readers), so a
// reply nested deeper than any record needs is refused before anything copies it.
#include <cstddef>
#include <nlohmann/json_fwd.hpp>

namespace quelvo {

inline constexpr std::size_t kReplyMaxDepth = 64;

// True when containers nest more than `limit` levels (a scalar is level 0). Walks without
// recursion.
bool jsonNestedDeeperThan(const nlohmann::json& value, std::size_t limit);
// The value itself, or null when it nests deeper than kReplyMaxDepth (so nothing dumps it).
const nlohmann::json& withinReplyDepth(const nlohmann::json& value);

}  // namespace quelvo

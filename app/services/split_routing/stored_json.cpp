/*
 * Refuses an over-nested stored text with a flat, non-recursive scan before the parser builds
 * anything from it.
 */
#include "services/split_routing/stored_json.h"

#include <nlohmann/json.hpp>

#include "foundation/json_util.h"

namespace quelvo {

bool storedJsonNestsDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With limit 2, "[[[" fails at the third bracket, while "[[]]" peaks at 2 and passes.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket must not wrap the unsigned depth below zero.
      --depth;
    }
  }
  return false;
}

std::optional<RecordJson> decodeStoredJson(std::string_view text) {
  if (storedJsonNestsDeeperThan(text, kStoredJsonMaxDepth)) return std::nullopt;
  RecordJson value = parseOrderedJsonBounded(text);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace quelvo

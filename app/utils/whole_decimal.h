#pragma once
// The integer a text spells in full: decimal digits, a leading minus for a signed type, nothing
// before or after them. Empty text, any other character or a value the type cannot hold give
// nullopt.
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace quelvo {

template <class Int>
std::optional<Int> wholeDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  Int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

// wholeDecimal, taken only from `lowest` to `highest` (both included).
template <class Int>
std::optional<Int> wholeDecimalWithin(std::string_view text, Int lowest, Int highest) {
  const std::optional<Int> value = wholeDecimal<Int>(text);
  if (!value || *value < lowest || *value > highest) return std::nullopt;
  return value;
}

}  // namespace quelvo

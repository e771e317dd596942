#pragma once
// An enumeration's wire names as a table of (member, name) rows, read both ways.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace quelvo {

template <class E, std::size_t N>
using WireNameTable = std::array<std::pair<E, std::string_view>, N>;

// The name of `value`; none when the table has no row for it.
template <class E, std::size_t N>
constexpr std::optional<std::string_view> wireNameIn(const WireNameTable<E, N>& table, E value) {
  for (const auto& [member, name] : table) {
    if (member == value) return name;
  }
  return std::nullopt;
}

// The first member whose name equals `text` exactly; none when no name does.
template <class E, std::size_t N>
constexpr std::optional<E> wireMemberIn(const WireNameTable<E, N>& table, std::string_view text) {
  for (const auto& [member, name] : table) {
    if (name == text) return member;
  }
  return std::nullopt;
}

}  // namespace quelvo

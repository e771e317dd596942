#pragma once
// An enum's wire names as one table: the name of a value and the value of a name both read it,
// so the two directions cannot drift apart.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quelvo {

template <class E>
struct NamedValue {
  E value;
  const char* name;
};

// The value's name; `otherwise` for a value the table lacks.
template <class E, std::size_t N>
const char* nameIn(const std::array<NamedValue<E>, N>& table, E value, const char* otherwise) {
  for (const auto& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return otherwise;
}

template <class E, std::size_t N>
std::optional<E> valueNamedIn(const std::array<NamedValue<E>, N>& table, std::string_view name) {
  for (const auto& entry : table) {
    if (name == entry.name) return entry.value;
  }
  return std::nullopt;
}

}  // namespace quelvo

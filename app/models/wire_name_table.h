#pragma once
// An enumeration's wire names as a table of (member, name) rows, read both ways, and its member
// names in declaration order for log texts.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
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

// One name per member of an enumeration, indexed by the member's value (declaration order). The
// members past the end have no name.
template <std::size_t N>
using MemberNames = std::array<std::string_view, N>;

// The name of `value`; `fallback` stands for a value past the end of the names.
template <class E, std::size_t N>
constexpr std::string_view memberName(const MemberNames<N>& names, E value,
                                      std::string_view fallback) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? names[i] : fallback;
}

// The same for a caller that hands out C strings; the names and `fallback` are literals, so each
// view ends in a terminator.
template <class E, std::size_t N>
constexpr const char* memberCName(const MemberNames<N>& names, E value, const char* fallback) {
  return memberName(names, value, fallback).data();
}

// The first member whose name equals `text` exactly; none when no name does.
template <class E, std::size_t N>
constexpr std::optional<E> memberNamed(const MemberNames<N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// "<type>.<member name>", the form log lines show a member in.
template <class E, std::size_t N>
std::string memberText(std::string_view type, const MemberNames<N>& names, E value,
                       std::string_view fallback) {
  return std::string(type) + "." + std::string(memberName(names, value, fallback));
}

}  // namespace quelvo

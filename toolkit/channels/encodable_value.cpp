/*
 * Gives channel values one total order and a matching equality, converts them to and from string
 * lists, and renders them as text. Ordering and equality both check which alternative is stored,
 * then visit the left value and fetch the same alternative from the right; lists and maps recurse
 * through their elements. The two must agree on which values are the same, because EncodableMap
 * finds its keys by the order alone, so floating-point values are judged by their bits. A new
 * alternative in Variant has to fit both visits and the visitor in describe.
 */
#include "channels/encodable_value.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

namespace quelvo {

// An int32_t widens without loss, so the caller need not know which width was stored. Nothing else
// converts: a bool or a double such as 3.0 gives nothing.
std::optional<int64_t> EncodableValue::asInt() const {
  if (auto* v = getIf<int32_t>()) return *v;
  if (auto* v = getIf<int64_t>()) return *v;
  return std::nullopt;
}

namespace {

// IEEE total order (-NaN < -inf < ... < -0 < +0 < ... < inf < NaN) as signed integers, so that a
// NaN key neither equals every other key nor loses its entry, and the order agrees with the
// bitwise equality below.
int64_t orderKey(double d) {
  int64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // The shift yields all ones for a negative number and zero otherwise, and the mask spares the
  // sign bit, so only the lower bits of negatives flip, which reverses their order by magnitude.
  // -0.0 starts as INT64_MIN and becomes -1 while +0.0 stays 0, so -0.0 sorts just below it.
  return bits ^ ((bits >> 63) & INT64_MAX);
}

int32_t orderKey(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits ^ ((bits >> 31) & INT32_MAX);
}

// The key mapping is one-to-one, so equal keys mean equal bits: a NaN matches an identical NaN,
// and -0.0 differs from +0.0. Lists of different lengths are unequal.
template <class F>
bool sameFloats(const std::vector<F>& a, const std::vector<F>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](F x, F y) { return orderKey(x) == orderKey(y); });
}

template <class T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// One three-way pass: comparing nested lists through `<` alone asks each element twice (a < b,
// then b < a), which doubles the work at every level of nesting.
int EncodableValue::compare(const EncodableValue& other) const {
  // The position in Variant decides between types, so int32_t 7 sorts before int64_t 3, and the
  // same number in two widths makes two distinct map keys. Reordering Variant changes this order.
  if (v_.index() != other.v_.index()) return v_.index() < other.v_.index() ? -1 : 1;
  return std::visit(
      [&](const auto& mine) -> int {
        using T = std::decay_t<decltype(mine)>;
        // Cannot throw, since the indexes were found equal above.
        const T& theirs = std::get<T>(other.v_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          const size_t n = std::min(mine.size(), theirs.size());
          for (size_t i = 0; i < n; ++i) {
            if (const int c = mine[i].compare(theirs[i])) return c;
          }
          // After a common prefix the shorter list comes first: [1, 2] against [1, 2, 0] gives
          // threeWay(2, 3), which is -1.
          return threeWay(mine.size(), theirs.size());
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          auto x = mine.begin();
          auto y = theirs.begin();
          for (; x != mine.end() && y != theirs.end(); ++x, ++y) {
            // Both maps iterate in key order, so entries pair up by rank. A key outweighs its
            // value: {1: 9} sorts before {2: 0}.
            if (const int c = x->first.compare(y->first)) return c;
            if (const int c = x->second.compare(y->second)) return c;
          }
          return threeWay(mine.size(), theirs.size());
        } else if constexpr (std::is_same_v<T, double>) {
          return threeWay(orderKey(mine), orderKey(theirs));
        } else if constexpr (std::is_same_v<T, std::vector<double>> ||
                             std::is_same_v<T, std::vector<float>>) {
          const size_t n = std::min(mine.size(), theirs.size());
          for (size_t i = 0; i < n; ++i) {
            if (const int c = threeWay(orderKey(mine[i]), orderKey(theirs[i]))) return c;
          }
          return threeWay(mine.size(), theirs.size());
        } else {
          // Bools, integers, strings and integer lists, whose own operator< is already a total
          // order.
          return threeWay(mine, theirs);
        }
      },
      v_);
}

bool EncodableValue::less(const EncodableValue& other) const { return compare(other) < 0; }

bool EncodableValue::equals(const EncodableValue& other) const {
  if (v_.index() != other.v_.index()) return false;
  return std::visit(
      [&](const auto& mine) {
        using T = std::decay_t<decltype(mine)>;
        const T& theirs = std::get<T>(other.v_);
        if constexpr (std::is_same_v<T, std::monostate>) {
          return true;
        } else if constexpr (std::is_same_v<T, EncodableList>) {
          return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end());
        } else if constexpr (std::is_same_v<T, EncodableMap>) {
          // Walking in step is enough because equal maps hold their keys in the same order; the
          // end iterators make a difference in size unequal.
          return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                            [](const auto& x, const auto& y) {
                              return x.first == y.first && x.second == y.second;
                            });
        } else if constexpr (std::is_same_v<T, double>) {
          // Bitwise, so that NaN equals itself and a map keyed by it stays consistent.
          return std::memcmp(&mine, &theirs, sizeof mine) == 0;
        } else if constexpr (std::is_same_v<T, std::vector<double>> ||
                             std::is_same_v<T, std::vector<float>>) {
          return sameFloats(mine, theirs);
        } else {
          return mine == theirs;
        }
      },
      v_);
}

// No strings give an empty list, not null.
EncodableValue toEncodable(const std::vector<std::string>& strings) {
  EncodableList list;
  list.reserve(strings.size());
  for (const auto& s : strings) list.emplace_back(s);
  return EncodableValue(std::move(list));
}

// All or nothing: one item that is not a string discards those already copied. An empty list gives
// an empty vector, which differs from nothing.
std::optional<std::vector<std::string>> stringsOf(const EncodableValue& value) {
  const auto* list = value.getIf<EncodableList>();
  if (!list) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(list->size());
  for (const auto& item : *list) {
    const auto* s = item.asString();
    if (!s) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

namespace {
template <class T>
std::string joinNumbers(const std::vector<T>& v) {
  return fmt::format("{}", fmt::join(v, ", "));
}
}  // namespace

std::string describe(const EncodableValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int32_t v) const { return fmt::format("{}", v); }
    // The suffix tells the widths apart, since 7 and 7L are not equal as values.
    std::string operator()(int64_t v) const { return fmt::format("{}L", v); }
    std::string operator()(double v) const { return fmt::format("{}", v); }
    std::string operator()(const std::string& s) const { return fmt::format("\"{}\"", s); }
    std::string operator()(const std::vector<uint8_t>& v) const {
      return "u8[" + joinNumbers(v) + "]";
    }
    std::string operator()(const std::vector<int32_t>& v) const {
      return "i32[" + joinNumbers(v) + "]";
    }
    std::string operator()(const std::vector<int64_t>& v) const {
      return "i64[" + joinNumbers(v) + "]";
    }
    std::string operator()(const std::vector<double>& v) const {
      return "f64[" + joinNumbers(v) + "]";
    }
    std::string operator()(const std::vector<float>& v) const {
      return "f32[" + joinNumbers(v) + "]";
    }
    // Calls describe for each element, so nested values print in full at any depth.
    std::string operator()(const EncodableList& l) const {
      std::string out = "[";
      for (size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + describe(l[i]);
      return out + "]";
    }
    std::string operator()(const EncodableMap& m) const {
      std::string out = "{";
      bool first = true;
      for (const auto& [k, v] : m) {
        out += (first ? "" : ", ") + describe(k) + ": " + describe(v);
        first = false;
      }
      return out + "}";
    }
  };
  return std::visit(Visitor{}, value.variant());
}

}  // namespace quelvo

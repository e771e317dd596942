#pragma once
// The values that cross a channel: what the standard codec can encode.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace quelvo {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// null, bool, 32/64-bit ints, double, string, typed lists, lists and maps. Maps are ordered by
// value so that equal maps encode to equal bytes.
class EncodableValue {
 public:
  using Variant =
      std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                   std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                   std::vector<double>, EncodableList, EncodableMap, std::vector<float>>;

  EncodableValue() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, EncodableValue> &&
                                              std::is_constructible_v<Variant, T&&>>>
  EncodableValue(T&& value) : v_(std::forward<T>(value)) {}  // NOLINT: implicit by design
  // A string literal is text, not a bool.
  EncodableValue(const char* s) : v_(std::string(s)) {}  // NOLINT

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  template <class T>
  const T* getIf() const {
    return std::get_if<T>(&v_);
  }
  const Variant& variant() const { return v_; }

  // Either integer width as 64 bits; nothing for other types.
  std::optional<int64_t> asInt() const;
  // The text of a string value, or nothing.
  const std::string* asString() const { return getIf<std::string>(); }

  // By type first (in the order above), then by value.
  friend bool operator<(const EncodableValue& a, const EncodableValue& b) { return a.less(b); }
  friend bool operator==(const EncodableValue& a, const EncodableValue& b) { return a.equals(b); }

 private:
  int compare(const EncodableValue& other) const;
  bool less(const EncodableValue& other) const;
  bool equals(const EncodableValue& other) const;
  Variant v_;
};

// A list of strings as a value (the shape of argument lists).
EncodableValue toEncodable(const std::vector<std::string>& strings);
// The strings of a list value; nothing when it is not a list of strings only.
std::optional<std::vector<std::string>> stringsOf(const EncodableValue& value);

// A readable form for logs and test failures.
std::string describe(const EncodableValue& value);

}  // namespace quelvo

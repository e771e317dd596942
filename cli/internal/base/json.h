#pragma once
// JSON as the client writes and reads it: records keep their field order (ordered objects),
// output escapes <, > and & (\u003c, \u003e, \u0026) and U+2028/U+2029, and decoding is strict
// about types (a value of the wrong type for a key is an error naming the key).
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/errors.h"

namespace quelvovpn::base {

using Json = nlohmann::ordered_json;

// Compact form: no blanks, no final line break.
std::string encodeCompact(const Json& j);
// Two-space indentation, no final line break.
std::string encodeIndent(const Json& j);

// Deeper nesting than any record has; parseJSON refuses it.
inline constexpr std::size_t kMaxJSONDepth = 64;

// Parses a JSON text; the error is the parser's message, or "nested too deeply" for arrays and
// objects nested more than kMaxJSONDepth levels.
Result<Json> parseJSON(std::string_view text);

// Thrown by the readers below while decoding a record; modules turn it into an Error.
class DecodeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The JSON kind as messages name it: "string", "number", "bool", "array", "object", "null".
std::string jsonKind(const Json& j);

// Reads the keys of one object into a record's fields. A key that is absent or null leaves the
// field as it is; a value of another type throws DecodeFailure.
class FieldReader {
 public:
  // Throws DecodeFailure when j is not an object (null reads as an empty object).
  FieldReader(const Json& j, std::string record);

  void text(const char* key, std::string& out) const;
  void integer(const char* key, std::int64_t& out) const;
  void integer(const char* key, int& out) const;
  void uinteger(const char* key, std::uint64_t& out) const;
  void boolean(const char* key, bool& out) const;
  void optBoolean(const char* key, std::optional<bool>& out) const;
  void textList(const char* key, std::vector<std::string>& out) const;
  void raw(const char* key, Json& out) const;
  // The value of a key, or nullptr when absent or null.
  const Json* find(const char* key) const;
  [[noreturn]] void mismatch(const char* key, const Json& v, const char* want) const;

 private:
  const Json& j_;
  std::string record_;
};

Error decodeError(const DecodeFailure& f);

}  // namespace quelvovpn::base
